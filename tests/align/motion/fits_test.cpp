/*
 * Checks the parts of the robust motion fit singly and then together: matrix product, iteration
 * bound, subset drawing, inlier test, kernels, both complete fits and the plausibility limits.
 * Where OpenCV has the same routine its result is the yardstick, otherwise a motion chosen in
 * advance is. Pairs are scattered from a seed that follows from the pairs already present, so
 * appending in another order changes the data. The two tests of the complete fits share one table.
 */
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include "align/motion/estimators.h"
#include "align/motion/gemm.h"
#include "align/motion/pairs.h"
#include "align/motion/plausibility.h"
#include "align/motion/robust_fit.h"
#include "support/host.h"

namespace velmora::test {
namespace {

// A fit needs at least `subset` pairs, and the tests also use that number to build the smallest
// set that works and one a pair too small.
const struct {
  decltype(&ransac_affine_transform) fit;
  int subset;
  Homography motion;
} kFits[] = {{ransac_homography_transform, 4, kTilt}, {ransac_affine_transform, 6, kShake}};

TEST(Gemm, EqualsOpenCvForSmallSquaresAndReportsOtherOperands) {
  for (const int side : {3, 4}) {
    ivx::Mat a(side, side, CV_64F), b = a.clone(), c = a.clone(), expected;
    for (ivx::Mat* m : {&a, &b, &c}) cv::randu(*m, -1, 1);
    // Bit 0 transposes the first operand and bit 1 the second, so 3 transposes both.
    for (const int flags : {0, 1, 2, 3}) {
      cv::gemm(a, b, 2, c, -3, expected, flags);
      // The product overwrites its own operand `a`, so it must not read elements that it has
      // already replaced. OpenCV's result has to be taken first, while `a` is intact, and the next
      // round starts from the new `a`.
      GEMM(&a, &b, 2, &c, -3, &a, flags);
      EXPECT_LT(cv::norm(a, expected), 1e-10);
    }
  }
  Reports reports;
  ivx::Mat product;
  // A 2 x 3 by 3 x 2 product is not square: it is reported, yet the output still gets its 2 x 2
  // size.
  Gemm(cv::Matx23f(), cv::Matx32f(), 1, ivx::noArr(), 0, product, 0);
  EXPECT_EQ(reports.take_one().code, ivx::StsAssert);
  EXPECT_EQ(product.size(), ivx::Size(2, 2));
}

TEST(Ransac, NeedsFewerIterationsAsOutliersGetRarer) {
  // The bound is log(1 - confidence) / log(1 - (1 - outliers)^points), rounded. Half outliers and
  // 4 points give -5.298 / -0.0645 = 82. For 0.8 the formula gives some 3300, so the limit of 2000
  // holds.
  const struct {
    double outliers;
    int points, iterations;
  } cases[] = {{0.5, 4, 82}, {0.3, 4, 19}, {0.5, 6, 336}, {0.8, 4, 2000}, {0, 4, 0}, {1, 4, 2000}};
  for (const auto& c : cases) {
    EXPECT_EQ(RANSACUpdateNumIters(0.995, c.outliers, c.points, 2000), c.iterations);
  }
  // Full confidence would need the logarithm of 0. The smallest positive double takes its place:
  // -708.4 / -1.067 = 664.
  EXPECT_EQ(RANSACUpdateNumIters(1, 0.1, 4, 2000), 664);
}

TEST(Ransac, DrawsDifferentPairsInTheOrderOfOpenCvsGenerator) {
  const PointPairs pairs = scattered(7, kShake);
  for (const bool partial : {false, true}) {
    AffineEstimator estimator(6);
    estimator.check_partial_subsets = partial;
    cv::RNG generator(~uint64_t{0});
    Points expected, from, to;
    // Replays the draws with the same seed: a point that was already drawn is skipped and the
    // generator moves on, so the order of draws counts as well as the choice.
    while (expected.size() < 6) {
      const ivx::Point2f point = pairs.from[generator.next() % 7];
      if (std::ranges::count(expected, point) == 0) expected.push_back(point);
    }
    ASSERT_TRUE(estimator.getSubset(pairs.from, pairs.to, from, to, 100));
    EXPECT_EQ(from, expected);

    const Points line{{0, 0}, {1, 2}, {2, 4}, {3, 6}, {4, 8}, {5, 10}, {6, 12}};
    // All targets lie on y = 2x, so no subset of six passes and the 100 attempts run out.
    EXPECT_FALSE(estimator.getSubset(pairs.from, line, from, to, 100));
    // A growing subset has had its earlier points checked already.
    EXPECT_EQ(estimator.checkSubset({{0, 0}, {1, 2}, {2, 4}, {9, 1}}, 4), partial);
  }
}

TEST(Ransac, APairAtExactlyTheThresholdIsAnInlier) {
  ivx::Mat errors, mask;
  // Under the identity the first pair is off by 3² + 4² = 25, just the square of the threshold 5,
  // and still counts. The second, at 25.08, does not.
  EXPECT_EQ(AffineEstimator(6).findInliers({{0, 0}, {0, 0}}, {{3, 4}, {3, 4.01f}},
                                           ivx::Mat(Model::eye()), errors, mask, 5),
            1);
  EXPECT_EQ(std::vector<uint8_t>(mask), (std::vector<uint8_t>{1, 0}));
}

TEST(Kernels, FourPairsFixTheHomography) {
  PointPairs pairs = scattered(4, kTilt, 3);
  ivx::Mat exact, least_squares;
  ASSERT_EQ(Model_Run().runkernel_homograph(pairs.from, pairs.to, exact), 1);
  // A repeated pair adds an equation that the exact solution already meets, so the least-squares
  // path for five pairs must arrive at the same homography, in spite of the 3 pixels of noise.
  pairs.add(pairs.from[0], pairs.to[0]);
  ASSERT_EQ(Model_Run().runkernel_homograph(pairs.from, pairs.to, least_squares), 1);
  EXPECT_LT(gap(homography_in(exact), homography_in(least_squares)), 1e-6);

  // Lists of unequal length must give no model.
  pairs.to.pop_back();
  EXPECT_EQ(Model_Run().runkernel_homograph(pairs.from, pairs.to, exact), 0);
  EXPECT_EQ(Model_Run().runkernel_affine(pairs.from, pairs.to, exact), 0);
}

TEST(RobustFit, FindsTheMotionAndItsInliersAmongAnyNumberOfPairs) {
  for (const auto& [fit, subset, motion] : kFits) {
    for (const int inliers : {subset, 60, 700}) {
      SCOPED_TRACE(inliers);
      const bool minimal = inliers == subset;
      PointPairs pairs = scattered(inliers, motion, minimal ? 0 : 0.2);
      // Outliers are appended after the inliers and make up a third of the pairs. A minimal set
      // gets neither outliers nor noise, as it has no pair to spare.
      scatter(pairs, minimal ? 0 : inliers / 2, Homography::shift(60, 40), 10);
      ivx::Mat model, again, mask(1, pairs.size(), CV_8U), no_mask;
      ASSERT_EQ(fit(pairs.from, pairs.to, model, 3, mask), kOk);
      // One subset's model alone would be pixels off in the corners.
      EXPECT_LT(gap(homography_in(model), motion), 0.3);
      EXPECT_EQ(cv::countNonZero(mask), inliers);
      // With the total above, this shows that exactly the leading pairs are marked and no outlier
      // is.
      EXPECT_EQ(cv::countNonZero(mask.colRange(0, inliers)), inliers);

      // A threshold of 0 must act like 3, down to the last bit, and an empty mask must stay empty.
      ASSERT_EQ(fit(pairs.from, pairs.to, again, 0, no_mask), kOk);
      EXPECT_EQ(cv::norm(model, again), 0);
      EXPECT_TRUE(no_mask.empty());
    }
  }
}

TEST(RobustFit, LeavesTheModelAloneWithoutAConsensus) {
  PointPairs line, one_astray = scattered(5, kShake);
  for (float i = 0; i < 20; ++i) line.add({i, 2 * i}, {i + 1, 2 * i});
  // The sixth pair is 200 pixels astray, and as an affine subset takes six, no subset can avoid
  // it.
  scatter(one_astray, 1, Homography::shift(200, 0));
  const auto expect_none = [](auto fit, const PointPairs& pairs) {
    ivx::Mat model(Model::all(7)), mask;
    EXPECT_EQ(fit(pairs.from, pairs.to, model, 3, mask), kNoModel);
    EXPECT_EQ(model_in(model), Model::all(7));
  };
  for (const auto& [fit, subset, motion] : kFits) {
    expect_none(fit, {});
    expect_none(fit, scattered(subset - 1, motion));
    expect_none(fit, line);
  }
  expect_none(ransac_affine_transform, one_astray);
  // Four sources on the line x = 5 cannot fix a homography, even with targets in general position.
  expect_none(ransac_homography_transform, {{{5, 0}, {5, 1}, {5, 2}, {5, 7}}, scattered(4, {}).to});
}

TEST(Plausibility, BoundsTheChangeOfAreaAndTheShear) {
  const double c = std::cos(0.17), s = std::sin(0.17);
  // Rows come in pairs around a limit: an area factor of 0.98 passes the strict check and 0.97
  // does not, 1.05 passes both and 1.03 x 1.03 = 1.06 neither. Rotation and translation do not
  // count.
  const struct {
    Model model;
    int strict, loose;
  } cases[] = {{{c, -s, 900, s, c, 0, 0, 0, 1}, 1, 1},
               {{0.98, 0, 0, 0, 1, 0, 0, 0, 1}, 1, 1},
               {{0.97, 0, 0, 0, 1, 0, 0, 0, 1}, 0, 1},
               {{1.05, 0, 0, 0, 1, 0, 0, 0, 1}, 1, 1},
               {{1.03, 0, 0, 0, 1.03, 0, 0, 0, 1}, 0, 0},
               {{1, 0.03, 0, 0, 1, 0, 0, 0, 1}, 1, 1},
               {{1, 0.05, 0, 0, 1, 0, 0, 0, 1}, 0, 1},
               {{1, 3, 0, 0, 1, 0, 0, 0, 1}, 0, 0},
               {{1, -3, 0, 0, 1, 0, 0, 0, 1}, 0, 1},
               {Model::zeros(), 0, 0},
               {Model::all(NAN), 0, 0}};
  for (const auto& [model, strict, loose] : cases) {
    EXPECT_EQ(IsGoodHomo(ivx::Mat(model)), strict) << model;
    EXPECT_EQ(IsGoodHomo_2(ivx::Mat(model)), loose) << model;
  }
}

TEST(Plausibility, QrDecompositionRebuildsTheMatrixAndSeesASingularOne) {
  cv::Matx44d a, qt, r;
  cv::randu(a, -1, 1);
  for (const int singular : {0, 1}) {
    // Clearing one column in the second round makes the matrix singular. The factors must still be
    // valid then.
    for (int i = 0; singular && i < 4; ++i) a(i, 1) = 0;
    EXPECT_EQ(myqrdcmp(a.val, 4, qt.val, r.val), singular);
    EXPECT_LT(cv::norm(qt * a - r), 1e-12);
    EXPECT_LT(cv::norm(qt * qt.t() - cv::Matx44d::eye()), 1e-12);
    // Below the diagonal exact zeros are required, not just small values.
    EXPECT_EQ(cv::norm(cv::Vec6d(r(1, 0), r(2, 0), r(2, 1), r(3, 0), r(3, 1), r(3, 2))), 0);
  }
}

}  // namespace
}  // namespace velmora::test
