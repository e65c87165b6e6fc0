#include "align/motion/least_squares.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstddef>

#include <opencv2/core.hpp>
#include <opencv2/cvconfig.h>

#ifdef HAVE_LAPACK
// The Fortran routine: the last argument is the hidden length of the job string.
extern "C" void dgesdd_(const char* jobz, const int* m, const int* n, double* a, const int* lda,
                        double* s, double* u, const int* ldu, double* vt, const int* ldvt,
                        double* work, const int* lwork, int* iwork, int* info, size_t jobz_length);
#endif

namespace velmora {
namespace {

bool finite(const double* values, int count) {
  return std::all_of(values, values + count, [](double value) { return std::isfinite(value); });
}

// OpenCV wants the equations by rows. A matrix expression would turn them round with a matrix
// that OpenCV loses when the heap fails, so they are copied here.
bool solve_with_opencv(int rows, int unknowns, const double* a, const double* b, double* x) {
  cv::AutoBuffer<double, kLapackRows * kMostUnknowns> by_rows(ptrdiff_t{rows} * unknowns);
  for (int row = 0; row < rows; ++row) {
    for (int column = 0; column < unknowns; ++column) {
      by_rows[ptrdiff_t{row} * unknowns + column] = a[ptrdiff_t{column} * rows + row];
    }
  }
  cv::Mat_<double> solution(unknowns, 1, x);
  return cv::solve(cv::Mat(rows, unknowns, CV_64F, by_rows.data()),
                   cv::Mat(rows, 1, CV_64F, const_cast<double*>(b)), solution, cv::DECOMP_SVD);
}

#ifdef HAVE_LAPACK
// The work array that LAPACK asks for lies on the stack, unless its blocking asks for more.
constexpr int kWorkOnStack = 1024;

// a = U diag(w) Vt, with U written over a ("O"); then x = V diag(1 / w) Ut b, skipping singular
// values too small to invert, as OpenCV's back-substitution does.
bool solve_with_lapack(int rows, int unknowns, double* a, const double* b, double* x) {
  const int n = unknowns, lda = rows, ldvt = n;
  int m = rows, iwork[8 * kMostUnknowns], info = 0, lwork = -1;
  double w[kMostUnknowns], vt[kMostUnknowns * kMostUnknowns], optimal = 0;
  dgesdd_("O", &m, &n, a, &lda, w, nullptr, &lda, vt, &ldvt, &optimal, &lwork, iwork, &info, 1);
  if (info != 0) return false;
  lwork = static_cast<int>(std::round(optimal));
  cv::AutoBuffer<double, kWorkOnStack> work(lwork + 1);
  dgesdd_("O", &m, &n, a, &lda, w, nullptr, &lda, vt, &ldvt, work.data(), &lwork, iwork, &info, 1);
  if (info != 0) return false;

  double threshold = 0;
  for (int i = 0; i < n; ++i) threshold += w[i];
  threshold *= 2 * DBL_EPSILON;

  std::fill_n(x, n, 0.0);
  for (int i = 0; i < n; ++i) {
    if (std::abs(w[i]) <= threshold) continue;
    const double* u = a + ptrdiff_t{i} * rows;
    double s = 0;
    for (int j = 0; j < rows; ++j) s += u[j] * b[j];
    s *= 1 / w[i];
    // LAPACK stores Vt by columns, so row i of Vt is column i of its array.
    for (int j = 0; j < n; ++j) x[j] = x[j] + s * vt[j * ldvt + i];
  }
  return true;
}
#endif

}  // namespace

bool solve_least_squares(int rows, int unknowns, double* a, const double* b, double* x) {
  if (unknowns < 1 || unknowns > kMostUnknowns || rows < unknowns || !finite(a, rows * unknowns) ||
      !finite(b, rows)) {
    return false;
  }
#ifdef HAVE_LAPACK
  if (rows >= kLapackRows) return solve_with_lapack(rows, unknowns, a, b, x);
#endif
  return solve_with_opencv(rows, unknowns, a, b, x);
}

}  // namespace velmora
