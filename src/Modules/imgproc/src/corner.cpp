/*
 * Rates each pixel of a grey image by how much its surroundings look like a corner. Products of
 * the Sobel derivatives are stored per pixel, averaged over 3 x 3 pixels, and reduced to one
 * 32-bit response, by the Harris formula or as the product of the two eigenvalues. The two public
 * detectors differ only in the operation and k that they pass on.
 */
#include "kpr/imgproc/corner.h"

#include <cmath>
#include <cstdint>

#include "kpr/core/matrix.h"
#include "kpr/imgproc/box_filter.h"
#include "kpr/imgproc/mask.h"
#include "kpr/imgproc/sobel_point.h"
#include "platform/arithmetic.h"

using namespace velmora;

namespace ivx {
namespace {

constexpr Site kSite{
    "void ivx::cornerEigenValsVecs(const ivx::Mat&, ivx::Mat&, const ivx::Mat&, int, double, int)",
    "src/Modules/imgproc/src/corner", 68};

// Laid over the pixels of a 32SC3 matrix, so it must stay exactly three 32-bit integers. The box
// filter treats them as independent channels.
struct Covariance {
  int32_t xx, yy, xy;
};

// The outermost pixels and those that the mask excludes get zeros.
void multiply_derivatives(const Mat& src, const Mat& mask, Plane<Covariance> products) {
  fill_plane(products, {});
  for (int y = 1; y + 1 < src.rows; ++y) {
    const uint8_t *above = src.ptr(y - 1), *row = src.ptr(y), *below = src.ptr(y + 1);
    const uint8_t* allowed = mask.empty() ? nullptr : mask.ptr(y);
    Covariance* __restrict out = products.row(y);
    for (int x = 1; x + 1 < products.width; ++x) {
      if (allowed && !allowed[x]) continue;
      const auto [sum_x, sum_y] = sobel_at(above + x, row + x, below + x);
      // A Sobel sum lies within 1020 either way, and a quarter of it within 255. Products then
      // stay within 65025, and nine of them add up without overflow.
      const int dx = sum_x >> 2, dy = sum_y >> 2;
      out[x] = {dx * dx, dy * dy, dx * dy};
    }
  }
}

// The determinant xx * yy - xy * xy, which equals the product of the eigenvalues, with the low
// bits of xx and yy dropped: 5, 4 and 1 give 4 * 2 * 2 - 1 = 15. Strong corners can exceed 32
// bits, and saturate.
int32_t eigenvalue_product(const Covariance& m) {
  return saturate<int32_t>(4 * int64_t{m.xx >> 1} * (m.yy >> 1) - int64_t{m.xy} * m.xy);
}

// Every term is a whole number far below 2^53, and so exact as a double.
int32_t harris_response(const Covariance& m, double k) {
  const double xx = m.xx, yy = m.yy, xy = m.xy;
  return truncate_to_int(xx * yy - xy * xy - std::trunc(k * ((xx + yy) * (xx + yy))));
}

void compute_response(InArr src, OutArr dst, InArr mask, int op, double k, int border) {
  reporting_exceptions(kSite, [&] {
    // Both inputs are taken before the output is created, since dst may be one of them.
    const Mat source = src.getMat(), allowed = mask.getMat();
    if (!create_output(dst, {source.cols, source.rows}, CV_32SC1)) return;
    Mat response = dst.getMat();
    cornerEigenValsVecs(source, response, allowed, op, k, border);
  });
}

}  // namespace

void cornerEigenValsVecs(const Mat& src, Mat& dst, const Mat& mask, int op, double k,
                         int borderType) {
  const bool served = check(src.type() == CV_8UC1, "src.type() == TYPE_8UC1", kSite);
  const Mat source = src;  // dst may be the same object, and get new pixels
  const Mat allowed = usable_mask(source, mask, kSite);
  if (!create_matrix(dst, {source.cols, source.rows}, CV_32SC1)) return;
  const Plane<int32_t> response = plane_of<int32_t>(dst);
  // Done before the early return, so that an image of the wrong type, or a lack of memory for the
  // products, gives a response of zeros.
  fill_plane(response, 0);

  Mat covariance;
  if (!served || !create_matrix(covariance, dst.size(), CV_32SC3)) return;
  const Plane<Covariance> products = plane_of<Covariance>(covariance);
  multiply_derivatives(source, allowed, products);
  boxFilter3x3(covariance, covariance, CV_32S, /*normalize=*/true, borderType);

  for (int y = 0; y < response.height; ++y) {
    const uint8_t* wanted = allowed.empty() ? nullptr : allowed.ptr(y);
    for (int x = 0; x < response.width; ++x) {
      // The mask is needed again here, because averaging spreads the products of allowed
      // neighbours into excluded pixels.
      if (wanted && !wanted[x]) continue;
      const Covariance& m = products.row(y)[x];
      response.row(y)[x] = op == CORNER_HARRIS ? harris_response(m, k) : eigenvalue_product(m);
    }
  }
}

void cornerMinEigenVal(InArr src, OutArr dst, InArr mask, int borderType) {
  // k is 0 because the eigenvalue product does not read it.
  compute_response(src, dst, mask, CORNER_EIGEN_PRODUCT, /*k=*/0, borderType);
}

void cornerHarris(InArr src, OutArr dst, InArr mask, double k, int borderType) {
  compute_response(src, dst, mask, CORNER_HARRIS, k, borderType);
}

}  // namespace ivx
