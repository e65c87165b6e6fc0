/*
 * Checks that a line iterator steps along one axis and works out the other, also backwards, past
 * the end and on lines without an extent.
 */
#include "kpr/core/drawing.h"

#include <gtest/gtest.h>

#include "support/reported.h"

namespace velmora::test {
namespace {

TEST(SimpleLineIterator, TruncatesTheMinorCoordinate) {
  // The offset is truncated toward zero, not the coordinate: five steps from (10, 4) to (0, 1)
  // give 4 - 1.5, and y is 3. In the last case steps times extent is 5000000000, beyond 32 bits.
  const struct {
    cv::Point start, end;
    int mode, count, steps;
    cv::Point reached;
  } cases[] = {{{0, 0}, {10, 3}, 0, 11, 4, {4, 1}},
               {{0, 0}, {3, 10}, 2, 11, 5, {1, 5}},
               {{0, 0}, {10, 3}, 1, 4, 2, {6, 2}},
               {{10, 4}, {0, 1}, 0, 11, 5, {5, 3}},
               {{0, 0}, {10, 3}, 7, 11, -4, {-4, -1}},
               {{0, 0}, {100000, 50000}, 0, 100001, 100000, {100000, 50000}}};
  for (const auto& c : cases) {
    ivx::SimpleLineIterator line(c.start, c.end, c.mode);
    (line += 1) += c.steps - 1;
    EXPECT_EQ(line.count, c.count);
    EXPECT_EQ(line.index, c.steps);
    EXPECT_EQ(line.point, c.reached);
  }
}

TEST(SimpleLineIterator, StaysPutPastTheEndAndWithoutAnExtent) {
  ivx::SimpleLineIterator line({0, 0}, {4, 4}, 2);
  ((line += 2) += 7) += -8;
  EXPECT_FALSE(line.along_y);
  // The seven steps passed the count of 5, so the point stayed where it was, and the -8 after them
  // changed nothing.
  EXPECT_EQ(line.index, 9);
  EXPECT_EQ(line.point, cv::Point(2, 2));

  Reports reports;
  ivx::SimpleLineIterator upright({5, 0}, {5, 9}, 0);
  EXPECT_TRUE(reported(reports, -971, 130, "absDx != 0"));
  EXPECT_EQ(upright.count, 1);
  EXPECT_EQ((upright += -1).point, cv::Point(5, 0));
  EXPECT_EQ(ivx::SimpleLineIterator({0, 5}, {9, 5}, 1).count, 1);
  EXPECT_TRUE(reported(reports, -971, 124, "absDy != 0"));
}

}  // namespace
}  // namespace velmora::test
