/*
 * Checks image reductions and the pyramids built from them against slow formulas that recompute
 * each expected pixel from the source. is_reduction applies the kernel directly, and build makes
 * pyramids for a window of 21 whose levels with_border widens to show their padding. Several tests
 * build twice into one list, so the order of calls decides which buffers are viewed, copied or
 * written again.
 */
#include "align/flow/pyramid.h"

#include <gtest/gtest.h>

#include "align/flow/pyrdown_opt.h"
#include "align/matrices.h"
#include "support/host.h"

namespace velmora::test {
namespace {

using Levels = ivx::vector<ivx::Mat>;

const ivx::Size kWindow(21, 21);
constexpr int kReflect = ivx::BORDER_REFLECT_101;

::testing::AssertionResult is_reduction(const ivx::Mat& reduced, const ivx::Mat& source,
                                        int ratio) {
  // The taps add up to 4 or 16 on each axis, so to 16 or 256 over both. Ratio 2 therefore starts
  // the sum at 8 and shifts by 4, and ratio 4 starts at 128 and shifts by 8, which rounds halves
  // up.
  const auto taps = ratio == 2 ? std::vector{1, 2, 1} : std::vector{1, 4, 6, 4, 1};
  return follows(plane_of<uint8_t>(reduced), [&](int x, int y) {
    int sum = 1 << (2 * ratio - 1);
    for (int i = 0; i <= ratio; ++i) {
      for (int j = 0; j <= ratio; ++j) {
        sum += taps[i] * taps[j] *
               reflected(source, ratio * x + j - ratio / 2, ratio * y + i - ratio / 2);
      }
    }
    return sum >> (2 * ratio);
  });
}

ivx::Mat with_border(ivx::Mat level) { return level.adjustROI(21, 21, 21, 21); }

int build(const ivx::Mat& image, Levels& levels, bool reuse = true, int border = kReflect) {
  return ivx::buildOpticalFlowPyramid(image, levels, kWindow, 3, false, border,
                                      ivx::BORDER_CONSTANT, reuse);
}

TEST(Reduction, FollowsItsKernelAtAnySize) {
  Reports reports;
  const ivx::Size sizes[] = {{1, 1}, {2, 3}, {5, 5}, {7, 1}, {66, 9}, {131, 30}, {4099, 6}};
  for (const ivx::Size size : sizes) {
    // The view has foreign pixels to its left and above it, so a reduction that read those instead
    // of reflecting would differ.
    const ivx::Mat source = random_matrix(size.width + 3, size.height + 1)({{3, 1}, size});
    ivx::Mat half, quarter;
    ivx::opt_pyrdown_gu3x3(source, half, {}, kReflect);
    opt_gaussian_down4(source, quarter);
    EXPECT_EQ(half.size(), (size + ivx::Size(1, 1)) / 2);
    EXPECT_EQ(quarter.size(), (size + ivx::Size(3, 3)) / 4);
    EXPECT_TRUE(is_reduction(half, source, 2));
    EXPECT_TRUE(is_reduction(quarter, source, 4));
  }
  EXPECT_TRUE(reports.take().empty());
}

TEST(Reduction, KeepsTheDestinationThatItIsGiven) {
  Reports reports;
  const ivx::Mat source = random_matrix(30, 30);
  for (const int width : {5, 40}) {
    const TestPlane<uint8_t> row(width, 1);
    ivx::Mat destination = matrix_of(row.plane());
    ivx::opt_pyrdown_gu3x3(random_matrix(30, 30, 3), destination, {}, kReflect);
    ivx::opt_pyrdown_gu3x3(source, destination, {}, ivx::BORDER_REPLICATE);
    EXPECT_TRUE(follows(row.plane(), [&](int, int) { return row.kUnwritten; }));

    ivx::opt_pyrdown_gu3x3(source, destination, {15, 15}, kReflect);
    EXPECT_EQ(reports.take_one().line, 52);
    // At 40 columns the row is longer than the 15 that the source fills, and the rest must go on
    // reflecting: column 39 is centred on source column 78, which reflects to 20.
    EXPECT_TRUE(is_reduction(matrix_of(row.plane()), source, 2));
    opt_gaussian_down4(source, destination);
    EXPECT_EQ(reports.take_one().line, 274);
    EXPECT_TRUE(is_reduction(matrix_of(row.plane()), source, 4));
  }
}

TEST(Pyramid, HalvesUntilALevelWouldBeNoLargerThanTheWindow) {
  // A side of 42 would halve to 21, no larger than the window, while 43 halves to 22. From 345 a
  // level 4 would still be 22 wide, yet the list must end at level 3 even where 9 is asked for.
  for (const auto& [side, last] : {std::pair{42, 0}, {43, 1}, {84, 1}, {85, 2}, {345, 3}}) {
    const ivx::Mat view = random_matrix(side + 42, side + 47)({21, 21, side, side + 5});
    Levels levels, in_place{view, {}, {}, {}};
    ASSERT_EQ(build(view, levels), last);
    ASSERT_EQ(myBuildOpticalFlowPyramid(in_place, in_place, kWindow, 9, false, kReflect, 1, true),
              last);
    for (const Levels& list : {levels, in_place}) {
      ASSERT_EQ(std::ssize(list), last + 1);
      EXPECT_EQ(list[0].data, view.data);
      for (int i = 1; i <= last; ++i) {
        EXPECT_TRUE(is_reduction(list[i], list[i - 1], 2));
        const ivx::Mat padded = with_border(list[i]);
        EXPECT_EQ(padded.size(), list[i].size() + kWindow * 2);
        EXPECT_TRUE(follows(plane_of<uint8_t>(padded),
                            [&](int x, int y) { return reflected(list[i], x - 21, y - 21); }));
      }
    }
  }
}

TEST(Pyramid, PadsACopyOfAViewWithoutRoomAndReusesItsOwnBuffers) {
  const ivx::Mat parent = random_matrix(90, 90);
  Levels levels;
  // Only 20 columns lie left of the view, one short of the 21 needed, so level 0 becomes a copy.
  // Its padding still takes the parent's real pixels and reflects just at column -1.
  ASSERT_EQ(build(parent({20, 21, 48, 48}), levels), 1);
  EXPECT_TRUE(follows(plane_of<uint8_t>(with_border(levels[0])),
                      [&](int x, int y) { return reflected(parent, x - 1, y); }));

  const uint8_t* buffers[] = {levels[0].data, levels[1].data};
  const ivx::Mat other = random_matrix(48, 48);
  ASSERT_EQ(build(other, levels, true, ivx::BORDER_TRANSPARENT), 1);
  EXPECT_EQ(levels[0].data, buffers[0]);
  EXPECT_EQ(levels[1].data, buffers[1]);
  EXPECT_EQ(cv::norm(levels[0], other), 0);
  // BORDER_TRANSPARENT leaves the padding alone, so this pixel is still the one from the first
  // build.
  EXPECT_EQ(with_border(levels[0]).at<uint8_t>(0, 1), parent.at<uint8_t>(0, 0));
}

TEST(Pyramid, NeverWritesOverTheImageThatAListViewedBefore) {
  const ivx::Mat first = random_matrix(90, 90);
  Levels levels;
  ASSERT_EQ(build(first({21, 21, 48, 48}), levels), 1);
  // Level 0 in the list has the right size but is a view into first, so it must not serve as a
  // buffer for the new image.
  ASSERT_EQ(build(random_matrix(48, 48), levels), 1);
  EXPECT_EQ(cv::norm(first, random_matrix(90, 90)), 0);
}

TEST(Pyramid, PutsDerivativesAfterEachLevel) {
  Levels levels;
  ASSERT_EQ(ivx::buildOpticalFlowPyramid(random_matrix(60, 50), levels, kWindow, 3, true, kReflect,
                                         ivx::BORDER_CONSTANT, true),
            1);
  ASSERT_EQ(levels.size(), 4u);
  for (const int i : {0, 2}) {
    EXPECT_TRUE(follows(plane_of<int16_t>(with_border(levels[i + 1])), [&](int x, int y) {
      // Ix and Iy are interleaved, so x / 2 gives the column and x % 2 the axis. The padding
      // around derivatives is zero.
      const ivx::Point cell(x / 2 - 21, y - 21);
      return cell.inside({{}, levels[i].size()}) ? scharr_at(levels[i], cell.x, cell.y, x % 2) : 0;
    }));
  }
}

TEST(Pyramid, ReportsBadArgumentsAndAShortage) {
  const TestHandle handle(1 << 14);
  Reports reports;
  const ivx::Mat image = random_matrix(4, 4);
  Levels levels;
  EXPECT_EQ(ivx::buildOpticalFlowPyramid(image, levels, {2, 3}, 0, false, kReflect, 1, true), 0);
  EXPECT_EQ(reports.take_one().line, 738);
  EXPECT_EQ(myBuildOpticalFlowPyramid(image, levels, {3, 3}, 0, false, kReflect, 1, true), 0);
  EXPECT_EQ(reports.take_one().line, 711);
  // A shortage gives -1. Refused arguments give 0, which is also a valid last level, so there only
  // the report tells a refusal from success.
  EXPECT_EQ(build(random_matrix(200, 200), levels), -1);
  EXPECT_EQ(reports.take_one().code, ivx::StsNoMem);
}

}  // namespace
}  // namespace velmora::test
