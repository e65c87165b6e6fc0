/*
 * Judges 3 x 3 models by how much their linear part scales areas and shears, and for a whole frame
 * also by the shift. One shear test reads its value from the decomposition in myqrdcmp; the other
 * first turns back the rotation of the first column. plausible_fit puts least-squares fits through
 * the former.
 */
#include "align/motion/plausibility.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "align/motion/estimators.h"

using namespace velmora;

namespace {

constexpr double kMaxAreaScale = 1.05;
constexpr double kMaxFrameShift = 200;

bool scales_area_within(const Model& h, double low, double high) {
  const double scale = std::abs(h(0, 0) * h(1, 1) - h(0, 1) * h(1, 0));
  return scale >= low && scale <= high;
}

// Reflects columns `first` and up of the target by the Householder vector in column k of r, from
// row k down, whose squared length is 2c.
void reflect(Plane<double> target, int first, Plane<const double> r, int k, double c) {
  for (int j = first; j < target.width; ++j) {
    double sum = 0;
    for (int i = k; i < r.height; ++i) sum += r.row(i)[k] * target.row(i)[j];
    const double tau = sum / c;
    for (int i = k; i < r.height; ++i) target.row(i)[j] -= tau * r.row(i)[k];
  }
}

}  // namespace

int IsGoodHomo(const ivx::Mat& model) {
  constexpr double kMinAreaScale = 0.98;
  constexpr double kMaxShearDegrees = 2;
  const Model h = model_in(model);
  if (!scales_area_within(h, kMinAreaScale, kMaxAreaScale)) return 0;
  Model qt, r;
  myqrdcmp(h.val, 3, qt.val, r.val);
  // The decomposition may flip the sign of a row of R, hence the absolute value. An identity whose
  // h(0, 1) is 0.03 gives r(0, 1) = -0.03, or 1.7 degrees, and passes; 0.04 gives 2.3 and fails.
  return std::abs(std::atan(r(0, 1)) * (180 / std::numbers::pi)) <= kMaxShearDegrees;
}

int IsGoodHomo_2(const ivx::Mat& model) {
  constexpr double kMinAreaScale = 0.95;
  constexpr float kMaxShear = 2;
  if (!scales_area_within(model_in(model), kMinAreaScale, kMaxAreaScale)) return 0;
  const cv::Matx33f h = model_in(model);
  const float angle = std::atan2(h(1, 0), h(0, 0));
  const float c = std::cos(angle), s = std::sin(angle);
  // The divisor is the determinant over the first column's length, so the area test above keeps it
  // from being 0.
  return (c * h(0, 1) + s * h(1, 1)) / (c * h(1, 1) - s * h(0, 1)) <= kMaxShear;
}

int myqrdcmp(const double* A, int n, double* Qt, double* R) {
  if (n <= 0) return 1;
  const Plane<double> qt{Qt, n, n, n}, r{R, n, n, n};
  copy_plane({A, n, n, n}, r);
  fill_plane(qt, 0);
  for (int i = 0; i < n; ++i) qt.row(i)[i] = 1;

  bool singular = false;
  for (int k = 0; k + 1 < n; ++k) {
    double scale = 0;
    for (int i = k; i < n; ++i) scale = std::max(scale, std::abs(r.row(i)[k]));
    if (scale == 0) {
      singular = true;
      continue;
    }
    double squares = 0;
    for (int i = k; i < n; ++i) {
      r.row(i)[k] /= scale;
      squares += r.row(i)[k] * r.row(i)[k];
    }
    double& diagonal = r.row(k)[k];
    // Sigma takes the diagonal's sign so that the sum below can't cancel. A column 3, 4 is scaled
    // to 0.75, 1; sigma is 1.25, the vector 2, 1, and the final diagonal -4 * 1.25 = -5.
    const double sigma = diagonal >= 0 ? std::sqrt(squares) : -std::sqrt(squares);
    diagonal += sigma;
    // Column k still holds the vector, so the update starts one column later, and the diagonal
    // gets its final value only after both reflections.
    reflect(r, k + 1, r, k, sigma * diagonal);
    reflect(qt, 0, r, k, sigma * diagonal);
    diagonal = -scale * sigma;
    for (int i = k + 1; i < n; ++i) r.row(i)[k] = 0;
  }
  return singular || r.row(n - 1)[n - 1] == 0;
}

bool velmora::is_plausible_for_frame(const Model& model) {
  return is_plausible(model) && std::abs(model(0, 2)) <= kMaxFrameShift &&
         std::abs(model(1, 2)) <= kMaxFrameShift;
}

std::optional<Model> velmora::plausible_fit(const PointPairs& pairs, int model_type) {
  Model_Run fits(model_type);
  Model model;
  ivx::Mat matrix = matrix_of(model);
  if (model_type == kHomographyModel) {
    if (fits.runkernel_homograph(pairs.from, pairs.to, matrix) > 0 && IsGoodHomo(matrix)) {
      return model;
    }
  } else if (model_type != kAffineModel) {
    return std::nullopt;
  }
  // This fit overwrites a rejected homography, as both write to `model` through the same header.
  if (fits.runkernel_affine(pairs.from, pairs.to, matrix) > 0 && IsGoodHomo(matrix)) return model;
  return std::nullopt;
}
