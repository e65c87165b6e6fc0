// The two kinds of model, each with its least-squares fit and its measure of error.
#pragma once

#include "align/motion/ransac.h"

namespace velmora {

// The subsets that RANSAC fits. Three pairs would fix an affine map; six average some noise away.
inline constexpr int kHomographyPoints = 4;
inline constexpr int kAffinePoints = 6;

}  // namespace velmora

// runKernel returns 1 with the model's last value scaled to 1. Pairs that fix no homography give
// values that are not finite, which no pair agrees with. It returns 0 for lists of two lengths and
// without memory.
class VELMORA_API HomographyEstimator : public ModelEstimator2 {
 public:
  explicit HomographyEstimator(int points);

  int runKernel(const velmora::Points& m1, const velmora::Points& m2, ivx::Mat& H) override;
  void computeReprojError(const velmora::Points& m1, const velmora::Points& m2,
                          const ivx::Mat& model, ivx::Mat& err) override;
};

// runKernel returns 1 with the model's last row 0, 0, 1. It returns 0 for lists of two lengths, for
// fewer than three pairs, for pairs that are not finite, and without memory.
class VELMORA_API AffineEstimator : public ModelEstimator2 {
 public:
  explicit AffineEstimator(int points);

  int runKernel(const velmora::Points& m1, const velmora::Points& m2, ivx::Mat& A) override;
  void computeReprojError(const velmora::Points& m1, const velmora::Points& m2,
                          const ivx::Mat& model, ivx::Mat& err) override;
};

// The two fits without RANSAC, for pairs that are known to be good. They return as runKernel does.
class VELMORA_API Model_Run {
 public:
  explicit Model_Run(int type = velmora::kAffineModel) : model_type(type) {}
  virtual ~Model_Run();

  int runkernel_affine(const velmora::Points& source, const velmora::Points& destination,
                       ivx::Mat& model);
  int runkernel_homograph(const velmora::Points& source, const velmora::Points& destination,
                          ivx::Mat& model);

  // The fits read none of these.
  int model_type;
  float ransac_threshold = 1;
  float spare_factor = 1;
};
