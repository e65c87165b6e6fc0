/*
 * Compares both derivative routines with a per-pixel Scharr formula, one over a whole image and
 * one in blocks around points. Results are interleaved x and y derivatives written into planes
 * with guarded padding, so a stray write is noticed as well as a wrong value.
 */
#include <gtest/gtest.h>

#include "align/flow/calcptsderiv_opt.h"
#include "align/flow/calcsharrderi_opt.h"
#include "align/matrices.h"
#include "support/host.h"

namespace velmora::test {
namespace {

TEST(Derivatives, OfAWholeImageFollowScharrsKernels) {
  const int cases[][3] = {{1, 1, 1}, {1, 6, 1}, {7, 1, 1}, {2, 2, 2}, {37, 5, 3}, {71, 141, 1}};
  for (const auto& [width, height, n] : cases) {
    const int channels = n;
    // The source is a view with one foreign pixel on either side of each row, so reading past its
    // edge would bring in unrelated values.
    const ivx::Mat source = random_matrix(width + 2, height, channels).colRange(1, width + 1);
    const TestPlane<int16_t> pairs(2 * channels * width, height, 2 * channels);
    ivx::Mat destination = matrix_of(pairs.plane()).reshape(2 * channels);
    ASSERT_EQ(calcSharrDeriv_opt(nullptr, source, destination), kOk);
    // With 3 channels, x = 9 is pair 4, which means pixel 1, channel 1, and the y derivative
    // because 9 is odd.
    EXPECT_TRUE(follows(pairs.plane(), [&](int x, int y) {
      return scharr_at(source, x / 2 / channels, y, x % 2, x / 2 % channels);
    }));
    EXPECT_TRUE(pairs.padding_intact());
  }
}

// Points of different chunks share cells, which the thread sanitizer watches.
TEST(Derivatives, AroundPointsFillTheirBlocksAndNothingElse) {
  const ivx::Mat source = random_matrix(150, 90);
  ivx::vector<ivx::Point2f> points{{0, 0},       {100.4f, 50.6f}, {299, 179}, {-22, 120},
                                   {320.5f, -1}, {1e30f, 0},      {NAN, 9}};
  for (int i = 0; i < 64; ++i) points.emplace_back(200 + i % 5, 60 + i % 7);

  const TestMemory memory(1 << 18);
  const TestPlane<int16_t> pairs(300, 90, 2);
  ivx::Mat destination = matrix_of(pairs.plane()).reshape(2);
  ASSERT_EQ(calcPtsDeriv_opt(memory.get(), source, destination, points, {21, 21}, 1), kOk);
  EXPECT_TRUE(follows(pairs.plane(), [&](int x, int y) {
    const bool in_block = std::any_of(points.begin(), points.end(), [&](ivx::Point2f point) {
      // Level 1 halves the points, and a block reaches 11 cells each way, one more than half the
      // 21 window. (100.4, 50.6) fills columns 39 to 61, (-22, 120) just touches column 0, and
      // 1e30 or NaN fills nothing.
      return std::abs(std::floor(point.x / 2) - (x >> 1)) <= 11 &&
             std::abs(std::floor(point.y / 2) - y) <= 11;
    });
    return in_block ? scharr_at(source, x / 2, y, x % 2) : pairs.kUnwritten;
  }));
  EXPECT_TRUE(pairs.padding_intact());
}

TEST(Derivatives, ReportWhatTheyAreNotMadeFor) {
  Reports reports;
  ivx::Mat destination;
  ivx::vector<ivx::Point2f> points{{2, 2}};
  // An unsupported depth, like the 5 by 3 window below, still returns kOk; the trouble shows in
  // the reports alone, whose number is fixed here.
  EXPECT_EQ(calcSharrDeriv_opt(nullptr, ivx::Mat::zeros(4, 4, CV_16S), destination), kOk);
  EXPECT_EQ(reports.take().size(), 32u);
  EXPECT_EQ(calcPtsDeriv_opt(nullptr, random_matrix(4, 4), destination, points, {5, 3}, 0), kOk);
  EXPECT_EQ(reports.take().size(), 8u);
}

}  // namespace
}  // namespace velmora::test
