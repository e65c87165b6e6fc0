/*
 * Finds the model that the largest number of pairs agrees with, by fitting small random subsets. A
 * round takes a subset from getSubset, fits it with the derived class's runKernel and counts the
 * agreeing pairs in findInliers. A higher count replaces the best model and its flags, and
 * RANSACUpdateNumIters then cuts the rounds still to come. The caller's mask and model are written
 * only once the search is over.
 */
#include "align/motion/ransac.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include <opencv2/core/utility.hpp>

#include "platform/arithmetic.h"

using namespace velmora;

namespace {

constexpr Site kSite{"ModelEstimator2", "src/align/motion/ransac", 1};
constexpr int kSubsetAttempts = 100;

// A multiply-with-carry generator: the state's upper word is the carry.
uint32_t next_random(uint64_t& state) {
  constexpr uint64_t kMultiplier = 4164903690;
  // The product plus the carry fits in 64 bits. A state of 0 would stay 0, so the generator must
  // start from another value.
  state = static_cast<uint32_t>(state) * kMultiplier + (state >> 32);
  return static_cast<uint32_t>(state);
}

bool collinear(ivx::Point2f origin, ivx::Point2f first, ivx::Point2f second) {
  const cv::Point2d a = first - origin, b = second - origin;
  return std::abs(b.x * a.y - b.y * a.x) <=
         FLT_EPSILON * (std::abs(a.x) + std::abs(a.y) + std::abs(b.x) + std::abs(b.y));
}

}  // namespace

ModelEstimator2::ModelEstimator2(int points, ivx::Size size, int solutions)
    : model_points(points), model_size(size), max_solutions(solutions) {}

ModelEstimator2::~ModelEstimator2() = default;

bool ModelEstimator2::runRANSAC(const Points& m1, const Points& m2, ivx::Mat& model,
                                ivx::OutArr mask, double threshold, double confidence,
                                int max_iterations) {
  const int count = static_cast<int>(m1.size());
  if (count < model_points || m2.size() != m1.size()) return false;

  const auto search = [&] {
    cv::AutoBuffer<float, kPairsOnStack> error_values(count);
    cv::AutoBuffer<uint8_t, kPairsOnStack> trial_flags(count), best_flags(count);
    Model trial, best;
    ivx::Mat errors(1, count, CV_32F, error_values.data());
    ivx::Mat trial_mask(1, count, CV_8U, trial_flags.data());
    ivx::Mat trial_matrix = matrix_of(trial);

    // With no pair to spare there is one subset, and one try settles it.
    const bool draws = count > model_points;
    PointPairs subset = draws ? PointPairs{} : PointPairs{m1, m2};
    int iterations = draws ? max_iterations : std::min(max_iterations, 1);
    int most = 0;
    for (int i = 0; i < iterations; ++i) {
      if (draws && !getSubset(m1, m2, subset.from, subset.to, kSubsetAttempts)) break;
      if (runKernel(subset.from, subset.to, trial_matrix) <= 0) continue;
      const int inliers = findInliers(m1, m2, trial_matrix, errors, trial_mask, threshold);
      // A trial needs at least as many inliers as a subset has points, and more than the best so
      // far: with 4 points, 3 are refused, 4 are taken, and then 5 are needed. On a tie the
      // earlier model stays.
      if (inliers <= std::max(most, model_points - 1)) continue;
      most = inliers;
      best = model_in(trial_matrix);
      std::copy_n(trial_mask.data, count, best_flags.data());
      iterations = RANSACUpdateNumIters(confidence, (count - inliers) * (1.0 / count), model_points,
                                        iterations);
    }
    if (most == 0) return false;

    if (mask.needed()) {
      if (!create_output(mask, {count, 1}, CV_8U)) return false;
      std::copy_n(best_flags.data(), count, mask.getMat().data);
    }
    return store_model(best, model);
  };
  bool found = false;
  reporting_exceptions(kSite, [&] { found = search(); });
  return found;
}

int ModelEstimator2::findInliers(const Points& m1, const Points& m2, const ivx::Mat& model,
                                 ivx::Mat& err, ivx::Mat& mask, double threshold) {
  computeReprojError(m1, m2, model, err);
  const int count = err.cols;
  if (!create_matrix(mask, {count, 1}, CV_8U)) return 0;

  const float* __restrict errors = err.ptr<float>();
  uint8_t* __restrict flags = mask.data;
  // The errors are compared with the squared threshold, so computeReprojError must give squared
  // distances. An error that is NaN fails the comparison and counts as an outlier.
  const double limit = threshold * threshold;
  int inliers = 0;
  for (int i = 0; i < count; ++i) {
    flags[i] = errors[i] <= limit;
    inliers += flags[i];
  }
  return inliers;
}

bool ModelEstimator2::getSubset(const Points& m1, const Points& m2, Points& ms1, Points& ms2,
                                int max_attempts) {
  const auto count = static_cast<uint32_t>(std::min(m1.size(), m2.size()));
  if (count < static_cast<uint32_t>(model_points)) return false;

  int drawn = 0;
  int attempts = 0;
  const bool completed = reporting_exceptions(kSite, [&] {
    ms1.resize(model_points);
    ms2.resize(model_points);
    cv::AutoBuffer<uint32_t> indices(model_points);
    while (drawn < model_points && attempts < max_attempts) {
      const uint32_t index = next_random(rng_state) % count;
      // A repeated index is drawn again without using up an attempt; the check of count above
      // ensures that an unused one is left.
      if (std::count(indices.data(), indices.data() + drawn, index) > 0) continue;
      indices[drawn] = index;
      ms1[drawn] = m1[index];
      ms2[drawn] = m2[index];
      ++drawn;

      const bool due = check_partial_subsets || drawn == model_points;
      if (!due || (checkSubset(ms1, drawn) && checkSubset(ms2, drawn))) continue;
      ++attempts;
      // With partial checks only the newest point is dropped, since those before it have passed;
      // otherwise the whole subset is drawn afresh.
      drawn = check_partial_subsets ? drawn - 1 : 0;
    }
  });
  return completed && attempts < max_attempts;
}

bool ModelEstimator2::checkSubset(const Points& points, int count) {
  // With partial checks only the triples that hold the newest point are untested: for a fourth
  // point, 3 of the 4. Fewer than three points pass, having no triple.
  for (int i = check_partial_subsets ? count - 1 : 0; i < count; ++i) {
    for (int j = 0; j < i; ++j) {
      for (int k = 0; k < j; ++k) {
        if (collinear(points[i], points[j], points[k])) return false;
      }
    }
  }
  return true;
}

int RANSACUpdateNumIters(double p, double ep, int model_points, int max_iterations) {
  const double log_risk = std::log(std::max(1 - std::clamp(p, 0.0, 1.0), DBL_MIN));
  const double log_miss = std::log(1 - std::pow(1 - std::clamp(ep, 0.0, 1.0), model_points));
  // With outliers alone log_miss is 0 and can't be a divisor. A need at or above the limit returns
  // the limit, so the rounds never increase and the conversion to int can't overflow.
  if (log_miss >= 0 || -log_risk >= max_iterations * -log_miss) return max_iterations;
  // With p = 0.99, half the pairs outliers and 4 points, a subset is free of outliers with chance
  // 0.0625, so log 0.01 / log 0.9375 gives 71 rounds. Without outliers the result is 0, which ends
  // the search.
  return round_to_int(log_risk / log_miss);
}
