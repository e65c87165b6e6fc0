// RANSAC: fit minimal random subsets of the pairs, and keep the model that most pairs agree with.
#pragma once

#include <cstdint>

#include "align/motion/model.h"

namespace velmora {

// Up to this many pairs, a fit's working arrays lie on the stack.
inline constexpr int kPairsOnStack = 300;

}  // namespace velmora

// Pair i is (m1[i], m2[i]), and a model is a 3 x 3 matrix of doubles that maps m1 to m2. Every
// estimator draws the same sequence of subsets. Running out of memory is reported, and fails.
class VELMORA_API ModelEstimator2 {
 public:
  ModelEstimator2(int points, ivx::Size size, int solutions);
  virtual ~ModelEstimator2();

  // Fits all of the pairs, and returns the number of models that it made.
  virtual int runKernel(const velmora::Points& m1, const velmora::Points& m2, ivx::Mat& model) = 0;

  // Makes err a row of floats: each pair's squared distance from the model.
  virtual void computeReprojError(const velmora::Points& m1, const velmora::Points& m2,
                                  const ivx::Mat& model, ivx::Mat& err) = 0;

  // Whether a model has at least model_points pairs within `threshold` pixels. Only then are the
  // model and the optional mask, a byte for each pair, written.
  virtual bool runRANSAC(const velmora::Points& m1, const velmora::Points& m2, ivx::Mat& model,
                         ivx::OutArr mask, double threshold, double confidence, int max_iterations);

  // Fills err and the mask, 1 for a pair within `threshold` pixels, and counts those pairs.
  virtual int findInliers(const velmora::Points& m1, const velmora::Points& m2,
                          const ivx::Mat& model, ivx::Mat& err, ivx::Mat& mask, double threshold);

  // Draws model_points different pairs that pass checkSubset on both sides.
  virtual bool getSubset(const velmora::Points& m1, const velmora::Points& m2, velmora::Points& ms1,
                         velmora::Points& ms2, int max_attempts);

  // False when three of the first `count` points lie on a line.
  virtual bool checkSubset(const velmora::Points& points, int count);

  uint64_t rng_state = ~uint64_t{0};
  int model_points;  // the pairs of a minimal subset
  ivx::Size model_size;
  int max_solutions;
  bool check_partial_subsets = true;  // check a subset point by point as it grows
};

// The iterations after which, with probability p, a subset of model_points pairs has been free of
// outliers, when those make up the share ep. At most max_iterations.
VELMORA_API int RANSACUpdateNumIters(double p, double ep, int model_points, int max_iterations);
