/*
 * Holds the affine least-squares kernel to the exact bytes of OpenCV's SVD solver, also for pairs
 * that leave the solution undetermined, and to refusing values that are not finite. The last test
 * runs both complete robust fits while heap requests fail in turn. It first counts the requests of
 * an undisturbed run, then repeats the fit once or twice for each of them, so its running time
 * grows with the number of allocations.
 */
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include "align/motion/estimators.h"
#include "align/motion/pairs.h"
#include "align/motion/robust_fit.h"
#include "support/failing_heap.h"
#include "support/host.h"

namespace velmora::test {
namespace {

// The affine fit as OpenCV's solver gives it, from the equations written row by row.
Model solved_by_opencv(const PointPairs& pairs) {
  const int count = pairs.size();
  cv::Mat_<double> a(2 * count, 6, 0.0), b(2 * count, 1);
  for (int i = 0; i < count; ++i) {
    const double x = pairs.from[i].x, y = pairs.from[i].y;
    // Each pair fills two rows, one for x' = v0 x + v1 y + v2 and one for y' = v3 x + v4 y + v5.
    // Pair 1 takes rows 2 and 3, and the other half of each row stays 0.
    a(2 * i, 0) = a(2 * i + 1, 3) = x;
    a(2 * i, 1) = a(2 * i + 1, 4) = y;
    a(2 * i, 2) = a(2 * i + 1, 5) = 1;
    b(2 * i) = pairs.to[i].x;
    b(2 * i + 1) = pairs.to[i].y;
  }
  cv::Vec<double, 6> v;
  // SVD gives the solution of least norm where the rows do not fix all six unknowns, which the
  // degenerate sets below rely on.
  cv::solve(a, b, v, cv::DECOMP_SVD);
  return {v[0], v[1], v[2], v[3], v[4], v[5], 0, 0, 1};
}

Model fitted(const PointPairs& pairs) {
  Model model = Model::all(7);
  // The matrix has to share the storage of `model`, since the result is read from there. A kernel
  // that gave it new storage would leave the sevens behind.
  ivx::Mat matrix = matrix_of(model);
  EXPECT_EQ(AffineEstimator(kAffinePoints).runKernel(pairs.from, pairs.to, matrix), 1);
  return model;
}

bool same_bytes(const Model& a, const Model& b) {
  // Stricter than ==, as it also tells 0 from -0.
  return std::memcmp(a.val, b.val, sizeof a.val) == 0;
}

// Twelve pairs stay with OpenCV's own decomposition, thirteen go to LAPACK where OpenCV has it.
TEST(AffineLeastSquares, GivesTheBytesOfOpenCvsSolverOnBothSidesOfItsHandOver) {
  for (const int count : {3, 6, 12, 13, 14, 100, 300, 450}) {
    SCOPED_TRACE(count);
    PointPairs scattered_pairs = scattered(count, kShake, 0.7);
    // Three hard cases: a single source point leaves rank 2 of 6 and a line rank 4, while the
    // huddled points differ by less than a pixel near (2000, 1500), so their columns are almost
    // dependent.
    PointPairs one_point, on_a_line, huddled;
    for (int i = 0; i < count; ++i) {
      const float t = static_cast<float>(i);
      one_point.add({100, 200}, {101.5f + t / 64, 199});
      on_a_line.add({t, 3 * t + 1}, {t + 0.5f, 3 * t - 2});
      huddled.add({2000 + t / 1e3f, 1500 - t / 7e2f}, {2003 + t / 9e2f, 1496});
    }
    for (const PointPairs* pairs : {&scattered_pairs, &one_point, &on_a_line, &huddled}) {
      EXPECT_TRUE(same_bytes(fitted(*pairs), solved_by_opencv(*pairs)));
    }
  }
}

TEST(AffineLeastSquares, PairsThatAreNotFiniteFixNoModel) {
  // One count on each side of the hand-over between the decompositions.
  for (const int count : {6, 40}) {
    for (const float bad :
         {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
      PointPairs pairs = scattered(count, kShake);
      pairs.to[count / 2].y = bad;
      Model model = Model::all(7);
      ivx::Mat matrix = matrix_of(model);
      EXPECT_EQ(AffineEstimator(kAffinePoints).runKernel(pairs.from, pairs.to, matrix), 0);
      EXPECT_EQ(model, Model::all(7));
    }
  }
}

// The robust fits, as the block models take them, fail every heap request once and from then on.
// Each finds its model or runs out, and a leak checker finds nothing when the program ends.
TEST(AffineLeastSquares, TheRobustFitsLoseNothingWhenTheHeapFails) {
  PointPairs pairs = scattered(420, kShake, 0.3);
  scatter(pairs, 80, Homography::shift(60, 40), 10);
  ivx::Mat mask(1, pairs.size(), CV_8U);
  const SilentLog silence;
  for (const auto transform : {ransac_affine_transform, ransac_homography_transform}) {
    const auto fit = [&](ivx::Mat& model) {
      return transform(pairs.from, pairs.to, model, 3, mask);
    };
    ivx::Mat expected;
    ASSERT_EQ(fit(expected), kOk);
    int requests = 0;
    {
      ivx::Mat model;
      // The first failure is set at INT_MAX, out of reach, so this run only counts.
      const FailingHeap counting(HeapRequests::kAll, INT_MAX);
      fit(model);
      requests = counting.attempts();
    }
    ASSERT_GT(requests, 0);
    for (int nth = 0; nth < requests; ++nth) {
      // With `last` equal to `nth` a single request fails and later ones succeed again. With
      // INT_MAX none succeeds from `nth` on.
      for (const int last : {nth, INT_MAX}) {
        ivx::Mat model;
        int result = 0;
        {
          // The failing heap must be gone before the assertions, which may need memory themselves.
          // The model lives outside this scope so that it can still be compared.
          const FailingHeap heap(HeapRequests::kAll, nth, last);
          result = fit(model);
        }
        ASSERT_TRUE(result == kOk || result == kOutOfMemory) << result << " at request " << nth;
        if (result == kOk) {
          // A fit that gets past a failed request must not settle for a slightly different model.
          EXPECT_EQ(cv::norm(model, expected, cv::NORM_INF), 0) << nth;
        }
      }
    }
  }
}

}  // namespace
}  // namespace velmora::test
