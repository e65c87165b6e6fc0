/*
 * Multiplies two square matrices of side 3 or 4 by a plain triple loop, summing into a local array
 * that reaches D only at the end; the pointer form just forwards to the other.
 */
#include "align/motion/gemm.h"

#include "kpr/core/matrix.h"

using namespace velmora;

void Gemm(ivx::InArr A, ivx::InArr B, double alpha, ivx::InArr C, double beta, ivx::OutArr D,
          int flags) {
  constexpr Site kSite{"void Gemm(InArr, InArr, double, InArr, double, OutArr, int)",
                       "src/align/motion/gemm", 1};
  reporting_exceptions(kSite, [&] {
    // These headers are taken before D is sized, so an operand that is also D keeps its values if
    // D is given new storage.
    const ivx::Mat a = A.getMat(), b = B.getMat(), c = C.getMat();
    const bool turn_a = flags & cv::GEMM_1_T, turn_b = flags & cv::GEMM_2_T;
    const int side = turn_a ? a.cols : a.rows;
    if (!create_output(D, {turn_b ? b.rows : b.cols, side}, a.type())) return;

    const auto fits = [&](const ivx::Mat& m) {
      return m.type() == CV_64F && m.rows == side && m.cols == side;
    };
    if (!check((side == 3 || side == 4) && fits(a) && fits(b) && (c.empty() || fits(c)),
               "type == TYPE_64FC1 && (len == 3 || len == 4)", kSite)) {
      return;
    }

    const Plane<const double> left = plane_of<const double>(a), right = plane_of<const double>(b);
    cv::Matx44d product;
    for (int i = 0; i < side; ++i) {
      for (int j = 0; j < side; ++j) {
        double sum = 0;
        for (int k = 0; k < side; ++k) {
          sum += (turn_a ? left.row(k)[i] : left.row(i)[k]) *
                 (turn_b ? right.row(j)[k] : right.row(k)[j]);
        }
        product(i, j) = alpha * sum + (c.data ? beta * c.at<double>(i, j) : 0);
      }
    }
    // The local array has four columns even for side 3, so its rows lie four apart. Writing into D
    // any earlier would spoil an operand that shares its storage.
    copy_plane({product.val, side, side, product.cols}, plane_of<double>(D.getMat()));
  });
}

void GEMM(const ivx::Mat* A, const ivx::Mat* B, double alpha, const ivx::Mat* C, double beta,
          ivx::Mat* D, int flags) {
  Gemm(*A, *B, alpha, C ? *C : ivx::Mat(), beta, *D, flags);
}
