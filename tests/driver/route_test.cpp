/*
 * Checks two decisions made before any pixel is processed: by which factor and through which
 * intermediate size a zoom is made, and which frames of a burst are fused. Both are tested as
 * plain functions, so sizes and scores are enough and no picture is needed. The tables place cases
 * on either side of the limits.
 */
#include "driver/route.h"

#include <climits>
#include <vector>

#include <gtest/gtest.h>

#include "driver/frame_selection.h"

namespace velmora::test {
namespace {

TEST(Route, FollowsTheOutputsSizeAndTheZoomRatio) {
  const Image frame{VELMORA_FORMAT_NV12, 4000, 3000, {}, {}};
  // Route holds the final factor and the size before it. A zoom of 3.8 needs no second step, 4 to
  // 4.792 uses factor 2, and 4.8 uses 3. Normal outputs round the intermediate size up to a
  // multiple of 4 (3594 / 2 = 1797 becomes 1800), while the largest ones round down (6004 / 2 =
  // 3002 becomes 3000). At 16.5 there is still a route, just above it none.
  const struct {
    Rect crop;
    int width, height;
    std::optional<Route> route;
  } cases[] = {
      {{}, 4000, 3000, Route{1, 4000, 3000}},
      {{0, 0, 500, 3000}, 4000, 3000, Route{1, 4000, 3000}},  // of full height: no crop
      {{INT_MIN, 0, INT_MAX, 5}, 4000, 3000, Route{1, 4000, 3000}},
      {{0, 0, 1000, 750}, 3800, 2850, Route{1, 3800, 2850}},
      {{0, 0, 1000, 750}, 4000, 3000, Route{2, 2000, 1500}},
      {{0, 0, 1000, 750}, 4792, 3594, Route{2, 2396, 1800}},
      {{0, 0, 1000, 750}, 4800, 3600, Route{3, 1600, 1200}},
      {{0, 0, 500, 375}, 4000, 3000, Route{4, 1000, 752}},
      {{0, 0, 200, 200}, 3300, 3300, Route{4, 828, 828}},
      {{0, 0, 200, 200}, 3302, 3302, std::nullopt},
      {{0, 0, 1000, 1000}, 2000, 2160, std::nullopt},
      {{0, 0, 2816, 2048}, 5632, 4096, Route{1, 5632, 4096}},  // the largest normal output
      {{0, 0, 2816, 2048}, 5632, 4098, Route{2, 2816, 2048}},
      {{}, 6000, 4500, Route{1, 6000, 4500}},
      {{0, 0, 150, 100}, 6004, 4004, Route{2, 3000, 2000}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(choose_route(ZoomWindow(c.crop, frame), c.width, c.height), c.route)
        << c.width << " x " << c.height;
  }
}

TEST(FrameSelection, KeepsTheReferenceAndTheSharpestOthers) {
  // Frames below nine tenths of the best score go: with 1000 the limit is 900, so 899 is dropped
  // and 900 stays. The reference stays whatever its score, even 10. Up to five candidates keep
  // their order; with more, the reference comes first and the others follow by falling score.
  const struct {
    PerFrame<int> scores;
    int count, reference;
    std::vector<int> kept;
    int position;
  } cases[] = {
      {{899, 900, 1000, 950}, 4, 2, {1, 2, 3}, 1},
      {{1000, 10, 950}, 3, 1, {0, 1, 2}, 1},
      {{9500, 9900, 8000, 9600, 9700, 8900}, 6, 1, {1, 4, 3, 0}, 0},
      {{9500, 9900, 8000, 9600, 9700, 8900}, 6, 2, {2, 1, 4, 3, 0}, 0},
      // Scores that differ in their last four bits sort by index, and must not push out the best.
      {{1615, 1606, 1605, 1604, 1603, 1602, 1601}, 7, 0, {0, 6, 5, 4, 3}, 0},
  };
  for (const auto& c : cases) {
    const Selection kept = select_frames(c.scores, c.count, c.reference, 5);
    // Only the first count entries of indices are meaningful.
    EXPECT_EQ(std::vector(kept.indices.begin(), kept.indices.begin() + kept.count), c.kept);
    EXPECT_EQ(kept.reference_position, c.position);
  }
}

}  // namespace
}  // namespace velmora::test
