/*
 * Fits and scores homographies and affine transforms between two lists of paired points. The
 * homography kernel normalises both lists, solves for the transform between the normalised points
 * and multiplies the normalisations back out, while the affine kernel solves a least-squares
 * system directly in pixels. Both pass store_model a 3 x 3 matrix whose last element is 1, on
 * which the shared error template relies. Model_Run runs the same kernels once through temporary
 * estimators.
 */
#include "align/motion/estimators.h"

#include <algorithm>
#include <cmath>

#include <opencv2/core.hpp>

#include "align/motion/gemm.h"
#include "align/motion/least_squares.h"

using namespace velmora;

namespace {

constexpr Site kSite{"int runKernel(const Points&, const Points&, ivx::Mat&)",
                     "src/align/motion/estimators", 1};

// Moves points to a mean of 0 and a mean distance of 1 along each axis. Pixel coordinates would
// leave the homography's equations too badly conditioned to solve.
class Normalisation {
 public:
  // The mean must be complete before the spread can be summed. For x values of 10, 20 and 30 the
  // mean is 20, the summed deviation 20 and the scale 3 / 20 = 0.15, which gives -1.5, 0 and 1.5.
  explicit Normalisation(const Points& points) {
    const auto count = static_cast<double>(points.size());
    for (const cv::Point2d point : points) mean_ += point;
    mean_ *= 1 / count;
    cv::Point2d spread;
    for (const cv::Point2d point : points) {
      spread += cv::Point2d(std::abs(point.x - mean_.x), std::abs(point.y - mean_.y));
    }
    scale_ = {count / spread.x, count / spread.y};
  }

  cv::Point2d operator()(cv::Point2d point) const {
    return {(point.x - mean_.x) * scale_.x, (point.y - mean_.y) * scale_.y};
  }

  // The same mapping as operator(), as a matrix, so that it can be multiplied into the model.
  Model forward() const {
    return {scale_.x, 0, -mean_.x * scale_.x, 0, scale_.y, -mean_.y * scale_.y, 0, 0, 1};
  }
  // Divides by the scale, then adds the mean: in the example above, 1.5 / 0.15 + 20 = 30.
  Model backward() const { return {1 / scale_.x, 0, mean_.x, 0, 1 / scale_.y, mean_.y, 0, 0, 1}; }

 private:
  cv::Point2d mean_;
  cv::Point2d scale_;
};

// The direct linear transform: the unit vector that best satisfies two equations for each pair.
Model least_squares_homography(const Points& m1, const Normalisation& from, const Points& m2,
                               const Normalisation& to) {
  cv::Matx<double, kModelValues, kModelValues> normal, eigenvectors;
  for (size_t i = 0; i < m1.size(); ++i) {
    const cv::Point2d p = from(m1[i]), q = to(m2[i]);
    // Comes from q.x = (h0 x + h1 y + h2) / (h6 x + h7 y + h8), multiplied out so that the row
    // times h is 0. ly does the same for q.y.
    const double lx[] = {p.x, p.y, 1, 0, 0, 0, -q.x * p.x, -q.x * p.y, -q.x};
    const double ly[] = {0, 0, 0, p.x, p.y, 1, -q.y * p.x, -q.y * p.y, -q.y};
    for (int j = 0; j < kModelValues; ++j) {
      // Sums only the upper triangle, which completeSymm then mirrors. Matx starts out as zeros.
      for (int k = j; k < kModelValues; ++k) normal(j, k) += lx[j] * lx[k] + ly[j] * ly[k];
    }
  }
  cv::completeSymm(normal);
  cv::Vec<double, kModelValues> eigenvalues;
  cv::eigen(normal, eigenvalues, eigenvectors);
  // cv::eigen sorts the eigenvalues in descending order with the vectors as rows, so the last row
  // belongs to the smallest and leaves the least error.
  return Model(&eigenvectors(kModelValues - 1, 0));
}

// The parameters are copies, which gives matrix_of something to lay its headers over even for
// temporaries. GEMM writes into product through d.
Model multiply(Model left, Model right) {
  Model product;
  ivx::Mat a = matrix_of(left), b = matrix_of(right), d = matrix_of(product);
  GEMM(&a, &b, /*alpha=*/1, /*C=*/nullptr, /*beta=*/0, &d, /*flags=*/0);
  return product;
}

template <int kModelType>
void reprojection_errors(const Points& m1, const Points& m2, const ivx::Mat& model, ivx::Mat& err) {
  const int count = static_cast<int>(std::min(m1.size(), m2.size()));
  if (!create_matrix(err, {count, 1}, CV_32F)) return;
  const Model h = model_in(model);
  float* __restrict errors = err.ptr<float>();
  for (int i = 0; i < count; ++i) {
    const double x = m1[i].x, y = m1[i].y;
    const double w = kModelType == kAffineModel ? 1 : 1 / (h(2, 0) * x + h(2, 1) * y + 1);
    const double dx = (h(0, 0) * x + h(0, 1) * y + h(0, 2)) * w - m2[i].x;
    const double dy = (h(1, 0) * x + h(1, 1) * y + h(1, 2)) * w - m2[i].y;
    errors[i] = static_cast<float>(dx * dx + dy * dy);
  }
}

}  // namespace

HomographyEstimator::HomographyEstimator(int points) : ModelEstimator2(points, {3, 3}, 1) {
  check_partial_subsets = false;
}

int HomographyEstimator::runKernel(const Points& m1, const Points& m2, ivx::Mat& H) {
  if (m1.size() != m2.size()) return 0;
  const Normalisation from(m1), to(m2);
  Model model;
  if (!reporting_exceptions(kSite, [&] { model = least_squares_homography(m1, from, m2, to); })) {
    return 0;
  }
  // Read from the right: normalise the source point, apply the model, then undo the destination's
  // normalisation.
  model = multiply(multiply(to.backward(), model), from.forward());
  // The eigenvector has unit length, so its scale is arbitrary until the last element is brought
  // to 1.
  return store_model(model * (1 / model(2, 2)), H);
}

void HomographyEstimator::computeReprojError(const Points& m1, const Points& m2,
                                             const ivx::Mat& model, ivx::Mat& err) {
  reprojection_errors<kHomographyModel>(m1, m2, model, err);
}

AffineEstimator::AffineEstimator(int points) : ModelEstimator2(points, {3, 3}, 1) {
  check_partial_subsets = false;
}

int AffineEstimator::runKernel(const Points& m1, const Points& m2, ivx::Mat& A) {
  constexpr int kUnknowns = 6;
  constexpr int kValuesPerPair = 2 * (kUnknowns + 1);  // an equation for x and one for y
  const int count = static_cast<int>(m1.size());
  // Six unknowns need six equations, and each pair supplies two.
  if (count < 3 || m2.size() != m1.size()) return 0;
  const int rows = 2 * count;
  cv::Vec<double, kUnknowns> a;
  bool solved = false;  // stays so when the fit throws
  reporting_exceptions(kSite, [&] {
    // Up to kPairsOnStack pairs fit in the buffer's own storage, and more go to the heap. Three
    // pairs take 42 values: 36 coefficients, then 6 destinations.
    cv::AutoBuffer<double, kValuesPerPair * kPairsOnStack> values(kValuesPerPair * m1.size());
    // By columns. Row 2i says x' = a0 x + a1 y + a2 of pair i, row 2i + 1 y' = a3 x + a4 y + a5.
    double* const coefficients = values.data();
    double* const destinations = coefficients + kUnknowns * rows;
    // Each row sets three of its six coefficients, so the rest must already be 0.
    std::fill_n(coefficients, kUnknowns * rows, 0.0);
    for (int i = 0; i < count; ++i) {
      for (int axis = 0; axis < 2; ++axis) {
        // Steps of rows move along one equation, as the storage is by columns. With 3 pairs, axis
        // 1 of pair 2 starts at 18 + 4 + 1 = 23, which is column 3, row 5.
        double* const row = coefficients + 3 * axis * rows + 2 * i + axis;
        row[0] = m1[i].x;
        row[rows] = m1[i].y;
        row[2 * rows] = 1;
      }
      destinations[2 * i] = m2[i].x;
      destinations[2 * i + 1] = m2[i].y;
    }
    solved = solve_least_squares(rows, kUnknowns, coefficients, destinations, a.val);
  });
  // An unsolved system returns 0 before store_model is reached.
  return solved && store_model({a[0], a[1], a[2], a[3], a[4], a[5], 0, 0, 1}, A);
}

void AffineEstimator::computeReprojError(const Points& m1, const Points& m2, const ivx::Mat& model,
                                         ivx::Mat& err) {
  reprojection_errors<kAffineModel>(m1, m2, model, err);
}

Model_Run::~Model_Run() = default;

// The count given to the estimator does not limit the kernel, which fits all the pairs passed to
// it.
int Model_Run::runkernel_affine(const Points& source, const Points& destination, ivx::Mat& model) {
  return AffineEstimator(kAffinePoints).runKernel(source, destination, model);
}

int Model_Run::runkernel_homograph(const Points& source, const Points& destination,
                                   ivx::Mat& model) {
  return HomographyEstimator(kHomographyPoints).runKernel(source, destination, model);
}
