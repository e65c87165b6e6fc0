/*
 * Both transforms hand their estimator to one shared routine, which trims the sources to the
 * number of destinations, lets RANSAC flag the inliers and refits the model to those alone. The
 * flags then go to the caller's mask. The model is stored last, so a fit that finds none leaves it
 * untouched.
 */
#include "align/motion/robust_fit.h"

#include <vector>

#include "align/motion/estimators.h"

using namespace velmora;

namespace {

constexpr double kDefaultThreshold = 3;
constexpr double kConfidence = 0.995;
constexpr int kMaxIterations = 2000;

int fit_robustly(ModelEstimator2&& estimator, const Points& source, const Points& destination,
                 ivx::Mat& model, double threshold, ivx::Mat& mask) {
  if (source.size() < destination.size()) return kInvalidArgument;
  const int count = static_cast<int>(destination.size());
  if (threshold <= 0) threshold = kDefaultThreshold;

  return guarded_with_watch([&] {
    PointPairs pairs{{source.begin(), source.begin() + count}, destination};
    // The flags start at 1 and runRANSAC writes them when it succeeds, so a failed fit still
    // yields a mask of ones.
    std::vector<uint8_t> flags(count, 1);
    ivx::Mat flag_matrix(1, count, CV_8U, flags.data());
    Model fit;
    ivx::Mat fit_matrix = matrix_of(fit);
    const bool found = estimator.runRANSAC(pairs.from, pairs.to, fit_matrix, flag_matrix, threshold,
                                           kConfidence, kMaxIterations);
    if (found && count > estimator.model_points) {
      // The same flags compress both lists, so each source keeps its destination.
      pairs.from.resize(icvCompressPoints(pairs.from, flags.data(), 1, count));
      pairs.to.resize(icvCompressPoints(pairs.to, flags.data(), 1, count));
      estimator.runKernel(pairs.from, pairs.to, fit_matrix);
    }

    if (!mask.empty()) {
      // A mask that comes in as a column stays one; other shapes become a row.
      const bool column = mask.rows == count;
      if (!create_matrix(mask, column ? ivx::Size(1, count) : ivx::Size(count, 1), CV_8U)) {
        return kOutOfMemory;
      }
      for (int i = 0; i < count; ++i) mask.at<uint8_t>(i) = flags[i];
    }
    if (!found) return kNoModel;
    return store_model(fit, model) ? kOk : kOutOfMemory;
  });
}

}  // namespace

int ransac_homography_transform(const Points& source, const Points& destination, ivx::Mat& model,
                                double threshold, ivx::Mat& mask) {
  return fit_robustly(HomographyEstimator(kHomographyPoints), source, destination, model, threshold,
                      mask);
}

int ransac_affine_transform(const Points& source, const Points& destination, ivx::Mat& model,
                            double threshold, ivx::Mat& mask) {
  return fit_robustly(AffineEstimator(kAffinePoints), source, destination, model, threshold, mask);
}

int icvCompressPoints(Points& points, const uint8_t* flags, int step, int count) {
  int kept = 0;
  for (int i = 0; i < count; ++i) {
    // Kept is at most i, so no unread point is overwritten. Flags 1, 0, 1 move point 2 to place 1
    // and return 2.
    if (flags[i * step]) points[kept++] = points[i];
  }
  return kept;
}
