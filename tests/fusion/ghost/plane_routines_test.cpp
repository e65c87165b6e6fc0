/*
 * Compares the blur, difference and scaling routines with direct formulas on random planes.
 * blurred is the plain model of the 3 x 3 blur and serves three tests; the forms that take a crop
 * are checked against a run on the cut-out region, with holds_only making sure that nothing else
 * was written. A last test gives bad sizes, a null source and too little memory, and expects the
 * target unwritten.
 */
#include <cstdlib>

#include "fusion/ghost/gaussian3x3.h"
#include "fusion/ghost/scale2x.h"
#include "platform/result.h"
#include "support/host.h"
#include "support/images.h"

namespace velmora::test {
namespace {

using Bytes = TestPlane<uint8_t>;

Bytes random_plane(int width, int height, uint32_t seed = 1) {
  Bytes plane(width, height, 5);
  Random random(seed);
  fill_random(plane.plane(), random);
  return plane;
}

// Row by row, so that in place a row sees the blurred one above it.
Bytes blurred(Plane<const uint8_t> source, int channels, bool in_place) {
  Bytes input(source.width, source.height), output = input;
  copy_plane(source, input.plane());
  // Needs at least two samples per direction: before the start it gives 1 and past the end length
  // - 2.
  const auto mirrored = [](int i, int length) { return i < 0 ? 1 : i < length ? i : length - 2; };
  for (int y = 0; y < source.height; ++y) {
    for (int x = 0; x < source.width; ++x) {
      int sum = 8;
      // Naming 0 twice gives the weights 1, 2, 1, so 16 samples are added; the 8 in sum rounds.
      for (const int dy : {-1, 0, 0, 1}) {
        for (const int dx : {-1, 0, 0, 1}) {
          // x is a byte, so neighbours are looked up per pixel and the channel is added back. In a
          // row of three two-channel pixels, byte 1 is in pixel 0 and its left neighbour mirrors
          // to byte 3.
          const int column = mirrored(x / channels + dx, source.width / channels);
          sum += input.at(column * channels + x % channels, mirrored(y + dy, source.height));
        }
      }
      output.at(x, y) = sum >> 4;
    }
    if (in_place) copy_plane(output.plane().rows(y, y + 1), input.plane().rows(y, y + 1));
  }
  return output;
}

// Whether `plane` shows `expected` at `place`, and is unwritten elsewhere.
::testing::AssertionResult holds_only(const Bytes& plane, const Rect& place,
                                      const Bytes& expected) {
  // place must have the size of expected. A fresh plane holds the unwritten value, so a stray
  // write shows up as a difference.
  Bytes whole(plane.width(), plane.height());
  copy_plane(expected.plane(), whole.plane().crop(place));
  return same_pixels(plane.plane(), whole.plane());
}

TEST(Gaussian3x3, BlursAndDifferenceFollowTheFormulaInPlaceAndOut) {
  const TestMemory memory(1 << 16);
  for (const auto& [width, height] : {std::pair{6, 3}, {34, 4}, {142, 9}}) {
    for (const bool in_place : {false, true}) {
      const Bytes source = random_plane(width, height), other = random_plane(width, height, 2);
      const auto run = [&, w = width, h = height](auto routine, int units, auto... rest) {
        Bytes result = in_place ? source : Bytes(w, h, 5);
        EXPECT_EQ(routine(memory.get(), in_place ? result.data() : source.data(), units, h,
                          source.pitch(), result.data(), result.pitch(), rest...),
                  kOk);
        EXPECT_TRUE(result.padding_intact());
        return result;
      };
      const Bytes single = blurred(source.plane(), 1, in_place);
      EXPECT_TRUE(same_pixels(run(GaussianBlur3x3, width).plane(), single.plane()));
      EXPECT_TRUE(same_pixels(run(GaussianBlur3x3_C2, width / 2).plane(),
                              blurred(source.plane(), 2, in_place).plane()));
      // 300 exceeds the largest difference of 255, so that mask must be entirely 0.
      for (const int threshold : {0, 40, 300}) {
        EXPECT_TRUE(
            follows(run(CalcDiff2, width, other.data(), threshold).plane(), [&](int x, int y) {
              return std::abs(single.at(x, y) - other.at(x, y)) > threshold ? 255 : 0;
            }));
      }
    }
  }
}

TEST(Gaussian3x3, StandAloneFormFiltersEdgesAlongThemselves) {
  const Bytes source = random_plane(37, 5), inner = blurred(source.plane(), 1, false);
  Bytes result = source;
  // Works on its own target, yet inner comes from the form that is not in place: a row must not
  // see the blurred one above.
  ASSERT_EQ(pkfFilterGaussian3x3u8(result.data(), result.data(), 37, 5, result.pitch()), 0);
  EXPECT_TRUE(follows(result.plane(), [&](int x, int y) -> int {
    const bool side = x == 0 || x == 36, end = y == 0 || y == 4;
    if (side && end) return source.at(x, y);
    // The sides are cut off and the ends rounded: 0, 1, 1 add up to 3, which gives 0 on a side and
    // 1 at an end.
    if (side) return (source.at(x, y - 1) + 2 * source.at(x, y) + source.at(x, y + 1)) >> 2;
    if (end) return (source.at(x - 1, y) + 2 * source.at(x, y) + source.at(x + 1, y) + 2) >> 2;
    return inner.at(x, y);
  }));
}

TEST(Scale2x, FollowsTheFormulas) {
  for (const auto& [width, height] : {std::pair{1, 1}, {67, 3}}) {
    const Bytes small = random_plane(width, height), large = random_plane(2 * width, 2 * height);
    Bytes reduced(width, height, 1), enlarged(2 * width, 2 * height, 1);
    ASSERT_EQ(GrayImageDownArea2x(large.data(), reduced.data(), 2 * width, 2 * height,
                                  large.pitch(), width, height, reduced.pitch()),
              kOk);
    ASSERT_EQ(GrayImageUpLinear2x(small.data(), enlarged.data(), width, height, small.pitch(),
                                  2 * width, 2 * height, enlarged.pitch()),
              kOk);
    const auto mean = [](const Bytes& p, int x0, int x1, int y0, int y1) {
      return (p.clamped(x0, y0) + p.clamped(x1, y0) + p.clamped(x0, y1) + p.clamped(x1, y1) + 2) >>
             2;
    };
    EXPECT_TRUE(follows(reduced.plane(), [&](int x, int y) {
      return mean(large, 2 * x, 2 * x + 1, 2 * y, 2 * y + 1);
    }));
    EXPECT_TRUE(follows(enlarged.plane(), [&](int x, int y) {
      // Even positions repeat a sample and odd ones average two: x = 3 reads columns 1 and 2. At
      // the last one (x + 1) / 2 is past the edge and clamped.
      return mean(small, x / 2, (x + 1) / 2, y / 2, (y + 1) / 2);
    }));
    EXPECT_TRUE(reduced.padding_intact() && enlarged.padding_intact());
  }
}

TEST(RegionForms, TreatTheCropAndItsMarginAsAPlaneOfTheirOwn) {
  const Bytes source = random_plane(240, 200);
  const uint8_t* src = source.data();
  const int pitch = source.pitch();
  // Widened to even coordinates the crop is {98, 84, 110, 94}, and 32 more on each side gives the
  // blurred region.
  const Rect crop{99, 85, 109, 93}, blur_region{66, 52, 142, 126};
  const Bytes blur = blurred(source.plane().crop(blur_region), 1, false);

  Bytes whole(240, 200), window(120, 100);
  EXPECT_EQ(Rt_GaussianBlur3x3(nullptr, src, 240, 200, pitch, whole.data(), 240, 1, 0, &crop), kOk);
  EXPECT_TRUE(holds_only(whole, blur_region, blur));
  EXPECT_EQ(Rt_GaussianBlur3x3(nullptr, src, 240, 200, pitch, window.data(), 120, 1, 1, &crop),
            kOk);
  // This window starts at (60, 50) of the plane, so 66 and 52 become 6 and 2.
  EXPECT_TRUE(holds_only(window, {6, 2, 82, 76}, blur));

  Bytes mask(240, 200), marks(44, 42);
  // No absolute difference is below 0, so threshold -1 marks the whole region, which reaches 16
  // beyond the even crop.
  fill_plane(marks.plane(), 255);
  EXPECT_EQ(
      Rt_CalcDiff2(nullptr, src, 240, 200, pitch, mask.data(), 240, whole.data(), -1, 1, &crop),
      kOk);
  EXPECT_TRUE(holds_only(mask, {82, 68, 126, 110}, marks));

  Bytes half(120, 100), reduced(72, 70);
  EXPECT_EQ(Rt_GrayImageDownArea2x(src, half.data(), 240, 200, pitch, 120, 100, 120, 1, &crop),
            kOk);
  // In the large plane, {32, 20, 176, 160} is the crop with a margin of 64, taken outwards to
  // multiples of 4.
  GrayImageDownArea2x(&source.at(32, 20), reduced.data(), 144, 140, pitch, 72, 70, 72);
  EXPECT_TRUE(holds_only(half, {16, 10, 88, 80}, reduced));

  Bytes twice(240, 200), enlarged(32, 28);
  EXPECT_EQ(Rt_GrayImageUpLinear2x(src, twice.data(), 120, 100, pitch, 240, 200, 240, 1, &crop),
            kOk);
  GrayImageUpLinear2x(&source.at(44, 38), enlarged.data(), 16, 14, pitch, 32, 28, 32);
  EXPECT_TRUE(holds_only(twice, {88, 76, 120, 104}, enlarged));
}

TEST(PlaneRoutines, RefuseWithoutWriting) {
  const TestMemory little(2048);
  const Bytes source(4000, 4), result(4000, 4);
  const uint8_t* src = source.data();
  uint8_t* dst = result.data();
  fill_plane(source.plane(), 1);
  const Rect corner{0, 0, 4, 4};

  EXPECT_EQ(GaussianBlur3x3(nullptr, src, 2, 4, 4000, dst, 4000), kInvalidArgument);
  EXPECT_EQ(GaussianBlur3x3_C2(nullptr, src, 2, 4, 4000, dst, 4000), kInvalidArgument);
  EXPECT_EQ(CalcDiff2(nullptr, nullptr, 9, 4, 4000, dst, 4000, src, 1), kInvalidArgument);
  EXPECT_EQ(CalcDiff2(little.get(), src, 4000, 4, 4000, dst, 4000, src, 1), kOutOfMemory);
  EXPECT_EQ(Rt_GaussianBlur3x3(nullptr, src, 4000, 4, 4000, dst, 2000, 1, 1, &corner),
            kInvalidArgument);
  EXPECT_EQ(GrayImageDownArea2x(src, dst, 9, 4, 4000, 4, 2, 4000), kInvalidArgument);
  EXPECT_EQ(Rt_GrayImageDownArea2x(src, dst, 4000, 4, 4000, 8, 2, 8, 1, &corner), kInvalidArgument);
  EXPECT_EQ(GrayImageUpLinear2x(src, dst, 4, 2, 4000, 8, 3, 4000), kInvalidArgument);
  EXPECT_EQ(pkfFilterGaussian3x3u8(src, dst, 1, 4, 4000), -1);
  EXPECT_EQ(pkfFilterGaussian3x3u8(nullptr, dst, 4, 4, 4000), -2);
  // The calls share one target, so this covers them together, the one that ran out of memory
  // included.
  EXPECT_TRUE(follows(result.plane(), [](int, int) { return Bytes::kUnwritten; }));
}

}  // namespace
}  // namespace velmora::test
