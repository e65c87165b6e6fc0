/*
 * Checks the box blur against a plain sum over each pixel's window, and the Gaussian blur against
 * repeated box blurs. The `blur` helper translates test planes into the call's arguments for one
 * or three channels. The Gaussian test takes its expected picture from the box blur, so a fault
 * there can surface in both. Failing calls share one destination, which must keep its unwritten
 * marks to the end.
 */
#include "filter/box/box_blur.h"

#include "platform/result.h"
#include "support/host.h"
#include "support/images.h"

namespace velmora::test {
namespace {

using Pixels = TestPlane<uint8_t>;

struct Extents {
  int left, top, right, bottom;
};

// The planes count samples, while the call takes its width in pixels, hence the division. Pitches
// stay in samples.
int blur(void* memory, const Pixels& src, const Pixels& dst, int channels, Extents e) {
  return ImageBoxBlur(memory, src.data(), src.width() / channels, src.height(), src.pitch(),
                      channels == 3 ? 0x201 : VELMORA_FORMAT_GREY, dst.data(), dst.pitch(), e.left,
                      e.top, e.right, e.bottom);
}

TEST(BoxBlur, AveragesTheClippedWindowInPlaceOrNot) {
  constexpr int kWidth = 43, kHeight = 14;
  Random random;
  const TestMemory memory(1 << 16);
  for (const int channels : {1, 3}) {
    for (const Extents e : {Extents{1, 1, 1, 1},
                            {0, 0, 3, 2},
                            {4, 3, 0, 0},
                            {2, 9, 7, 1},
                            {21, 13, 21, 0},
                            {30, 2, 30, 20},
                            {INT_MAX, INT_MAX, INT_MAX, INT_MAX}}) {
      const Pixels src(kWidth * channels, kHeight, 2), dst(kWidth * channels, kHeight, 7);
      fill_random(src.plane(), random);
      ASSERT_EQ(blur(memory.get(), src, dst, channels, e), kOk);
      EXPECT_TRUE(follows(dst.plane(), [&](int k, int y) {
        const int x = k / channels;
        int sum = 0, area = 0;
        for (int v = 0; v < kHeight; ++v) {
          // Comparing differences instead of computing y - e.top or y + e.bottom keeps extents of
          // INT_MAX from overflowing. The pixel itself is in its window, so the area is at least
          // 1.
          if (y - v > e.top || v - y > e.bottom) continue;
          for (int u = 0; u < kWidth; ++u) {
            if (x - u > e.left || u - x > e.right) continue;
            sum += src.at(u * channels + k % channels, v);
            ++area;
          }
        }
        // The reciprocal is truncated, so a flat area can lose a level: nine pixels of 255 sum to
        // 2295, and 2295 * 932067 >> 23 is 254. The product stays below 2^31, as the sum is at
        // most 255 * area.
        return sum * ((1 << 23) / area) >> 23;
      }));
      // Must follow the check above, which still reads the unblurred source.
      ASSERT_EQ(blur(memory.get(), src, src, channels, e), kOk);
      EXPECT_TRUE(same_pixels(src.plane(), dst.plane()));
      EXPECT_TRUE(src.padding_intact() && dst.padding_intact());
    }
  }
}

TEST(BoxBlur, WritesNothingWhenItFails) {
  const Pixels src(200, 4), dst(200, 4);
  fill_plane(src.plane(), 0);
  // In turn: a window one pixel wide, one that is one pixel high, and one with a negative side.
  for (const Extents e : {Extents{0, 1, 0, 1}, {1, 0, 1, 0}, {2, 1, -1, 1}}) {
    EXPECT_EQ(blur(nullptr, src, dst, 1, e), kInvalidArgument);
  }
  EXPECT_EQ(blur(TestMemory(512).get(), src, dst, 1, {1, 1, 1, 1}), kOutOfMemory);
  EXPECT_EQ(
      ImageGaussBlur_3BB(TestMemory(512).get(), src.data(), 200, 4, 200, 0, dst.data(), 200, 3),
      kOutOfMemory);
  // A size of 1 needs no blurring, but a null source is still refused.
  EXPECT_EQ(ImageGaussBlur_3BB(nullptr, nullptr, 200, 4, 200, 0, dst.data(), 200, 1),
            kInvalidArgument);
  EXPECT_TRUE(follows(dst.plane(), [](int, int) { return Pixels::kUnwritten; }));
}

TEST(GaussBlur, IsThreeOddBoxesOrElseACopy) {
  struct Case {
    int size, radius;
  };
  Random random;
  // Sizes 3 and 4 give boxes of 3 and 5 pixels a side. Radius 0 marks the sizes that just copy: 1,
  // 6 and 7.
  for (const Case c : {Case{1, 0}, {3, 1}, {4, 2}, {6, 0}, {7, 0}}) {
    const Pixels src(3 * 6, 9, 4), dst(3 * 6, 9, 2);
    fill_random(src.plane(), random);
    ASSERT_EQ(ImageGaussBlur_3BB(nullptr, src.data(), 6, 9, src.pitch(), 0x201, dst.data(),
                                 dst.pitch(), c.size),
              kOk);
    for (int pass = 0; pass < 3 && c.radius > 0; ++pass) {
      // Blurs the source in place after the call has read it, which turns it into the expected
      // picture.
      ASSERT_EQ(blur(nullptr, src, src, 3, {c.radius, c.radius, c.radius, c.radius}), kOk);
    }
    EXPECT_TRUE(same_pixels(dst.plane(), src.plane())) << c.size;
    EXPECT_TRUE(dst.padding_intact());
  }
}

}  // namespace
}  // namespace velmora::test
