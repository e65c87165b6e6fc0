/*
 * Checks the local variance against its definition with 64-bit sums over a window with repeated
 * borders, for radii from 0 to 90.
 */
#include "filter/box/local_variance.h"

#include "filter/window_sum.h"
#include "support/images.h"

namespace velmora::test {
namespace {

TEST(LocalVariance, FollowsItsFormulaInsideTheStatedWorkingBuffer) {
  struct Case {
    int width, height, radius, darkest;
  };
  Random random;
  for (const Case c : {Case{1, 1, 1, 0},
                       {9, 5, 0, 0},
                       {37, 22, 1, 220},
                       {20, 9, 2, 0},
                       {5, 3, 7, 230},
                       {3, 2, 90, 230}}) {
    const TestPlane<uint8_t> src(c.width, c.height, 2), dst(c.width, c.height, 5);
    fill_random(src.plane(), random, c.darkest, 255);
    // The buffer has exactly the stated size, 546 entries for width 37 and radius 1, and starts at
    // -1 so that reliance on zeroed memory shows.
    std::vector<int32_t> work(2 * (c.width + 2 * c.radius) + 468, -1);
    Img_Local_Var_C1(src.data(), dst.data(), c.width, c.height, src.pitch(), dst.pitch(),
                     work.data(), c.radius);

    const auto pixel = [&](int u, int v) { return src.clamped(u, v); };
    const auto square = [&](int u, int v) { return pixel(u, v) * pixel(u, v); };
    const int64_t area = (2 * c.radius + 1) * (2 * c.radius + 1);
    EXPECT_TRUE(follows(dst.plane(), [&](int x, int y) {
      const int64_t sum = sum_around(x, y, c.radius, pixel);
      // This is the variance times area squared. At radius 90 that square is 1073283121, just
      // under 1 << 30, so the reciprocal below is 1; at radius 91 it would be 0.
      const int64_t spread = area * sum_around(x, y, c.radius, square) - sum * sum;
      return std::min<int64_t>(spread * ((1 << 30) / (area * area)) >> 30, 255);
    }));
    EXPECT_TRUE(dst.padding_intact());
  }
}

}  // namespace
}  // namespace velmora::test
