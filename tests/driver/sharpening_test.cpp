// What the multi-frame road asks of the sharpeners, before and after the fusion.
#include <array>

#include "driver/after_sharpen.h"
#include "filter/guided/guided_refine.h"
#include "filter/sharpen/box_unsharp.h"
#include "filter/sharpen/unsharp.h"
#include "platform/result.h"
#include "support/burst.h"
#include "support/host.h"

namespace velmora::test {
namespace {

// The settings of one unsharp mask, in the order in which the sharpeners take them.
struct Mask {
  int amount, radius, sigma, limit;
};

void unsharp(Plane<const uint8_t> soft, Plane<uint8_t> sharp, Image* guide, const Mask& mask) {
  ASSERT_EQ(
      SharpenUSM_C1(nullptr, soft.data, soft.width, soft.height, soft.pitch, sharp.data,
                    sharp.pitch, guide, mask.amount, mask.radius, mask.sigma, 0, mask.limit, 1, {}),
      kOk);
}

void sharpen_detail(Plane<uint8_t> soft, Plane<uint8_t> sharp, Image* guide, const Mask& mask) {
  ASSERT_EQ(Box_SharpenUSM_Detail_C1(nullptr, soft.data, soft.width, soft.height, soft.pitch,
                                     sharp.data, sharp.pitch, guide, mask.amount, mask.radius,
                                     mask.sigma, mask.limit, 1, {}),
            kOk);
  // Only an unguided result is refined afterwards, against the soft picture. With a guide, the
  // sharpener's output is final.
  if (guide) return;
  ASSERT_EQ(Sharpen_Image_Guide_Refine(nullptr, soft.data, soft.width, soft.height, soft.pitch,
                                       sharp.data, sharp.pitch, 5, 20),
            kOk);
}

TEST(PreSharpening, ReplacesTheCropOfEveryFrameByAMaskThatNarrowsWithTheZoom) {
  constexpr Rect kCrop{21, 10, 71, 50};
  // The amounts follow 32 + 4 x the sharpening level, up to 96: level 1 gives 36, level 8 gives
  // 64, and 16 and 35 both give 96. The limit is the level plus 15, or plus 10 at strength 7. The
  // radius shrinks as the output grows against the 50-pixel crop: 52 at width 20, 21 at 50, 11 at
  // 100.
  const struct {
    int strength, sharpen, width;
    Mask mask;
  } cases[] = {{6, 1, 50, {36, 21, 4, 16}},
               {7, 8, 50, {64, 14, 4, 18}},
               {4, 16, 100, {96, 11, 4, 31}},
               {7, 35, 100, {96, 10, 4, 45}},
               {0, 8, 190, {64, 7, 4, 23}},
               {4, 8, 20, {64, 52, 4, 23}},
               {4, 0, 50, {}}};
  const TestHandle handle;
  const Burst original({96, 64, 2, VELMORA_FORMAT_NV12, 5, 2});
  for (const auto& c : cases) {
    Burst burst = original;
    TestImage output(c.width, c.width * 4 / 5);
    _tag_VKT_PARAM param{0, c.strength, c.sharpen, 0, kCrop, 0, 400};
    ASSERT_EQ(enhance(handle.get(), burst, output, param), kOk);
    for (int i = 0; i < 2; ++i) {
      // The reference mark belongs to soft alone, so expected is a copy. Being const does not
      // protect its pixels, which the next line sharpens.
      const TestImage &soft = original.frames[i], expected = soft;
      // Only the luma inside the crop is replaced. Level 0 turns the sharpening off, and the
      // frames must then come back untouched.
      if (c.sharpen > 0) unsharp(soft.luma().crop(kCrop), expected.luma().crop(kCrop), {}, c.mask);
      EXPECT_TRUE(same_pixels(*burst.frames[i], *expected)) << "case " << &c - cases;
    }
  }
}

TEST(PreSharpening, ServesAnOutputSoSmallThatItsBoxWouldOutgrowTheSharpener) {
  Burst burst({320, 48, 2});
  TestImage output(2, 2);
  _tag_VKT_PARAM param = default_param();
  // The temporary handle lives until the end of the full expression, so it is still there during
  // the call.
  EXPECT_EQ(enhance(TestHandle().get(), burst, output, param), kOk);
}

TEST(PreSharpening, TouchesNoMoreFramesThanTheFusionCountAllows) {
  const Burst one({48, 48});
  // 0 leaves the handle's own setting in place, which fuses 5. A count of 12 allows more than the
  // 7 frames that exist, so all of them are used.
  for (const auto& [fusion_count, fused] : {std::pair{0, 5}, {4, 4}, {12, 7}}) {
    const TestHandle handle;
    if (fusion_count > 0) VKT_Set_FusionNum(handle.get(), fusion_count);
    Burst burst = one;
    while (burst.frames.size() < 7) burst.frames.push_back(one.frames[0]);
    TestImage output(48, 48);
    _tag_VKT_PARAM param = default_param();
    ASSERT_EQ(enhance(handle.get(), burst, output, param), kOk);
    // Sharpening leaves its mark on a frame, so a changed frame is one that the fusion was going
    // to use. The frames are identical, so none is dropped for lack of sharpness.
    const auto changed = [&](const TestImage& frame) {
      return !same_pixels(*frame, *one.frames[0]);
    };
    EXPECT_EQ(std::ranges::count_if(burst.frames, changed), fused);
  }
}

TEST(AfterSharpening, ChoosesItsMaskByTheOutputsSizeAndTheGuide) {
  // In the normal cases without a guide the amount is 64 + 10 x the level, up to 256: 19 gives 254
  // and 35 would give 414. For large outputs the amount comes from the caller's 40, and strength 7
  // with a guide raises sigma from 4 to 6.
  const struct {
    bool guided, normal;
    int strength, sharpen, sigma;
    Mask mask;
  } cases[] = {
      {false, true, 4, 0, 4, {64, 2, 1, 30}},   {false, true, 4, 19, 4, {254, 2, 1, 30}},
      {false, true, 4, 35, 4, {256, 2, 1, 30}}, {true, true, 4, 8, 4, {96, 3, 1, 30}},
      {false, false, 7, 8, 4, {40, 12, 2, 15}}, {true, false, 6, 8, 4, {40, 7, 4, 15}},
      {true, false, 7, 8, 4, {40, 7, 6, 15}},   {true, false, 6, 8, 300, {40, 7, 255, 15}}};
  const TestImage soft = Burst({90, 70, 1, VELMORA_FORMAT_NV12, 5, 3}).frames[0];
  TestImage weights(90, 70, VELMORA_FORMAT_GREY);
  Random random;
  fill_random(weights.luma(), random, 0, 64);
  for (const auto& c : cases) {
    SCOPED_TRACE(&c - cases);
    const TestImage expected = soft;
    Image* guide = c.guided ? weights.get() : nullptr;
    if (c.normal) {
      sharpen_detail(soft.luma(), expected.luma(), guide, c.mask);
    } else {
      unsharp(soft.luma(), expected.luma(), guide, c.mask);
    }

    TestImage image = soft;
    // A guide without planes has to count as no guide.
    Image no_plane{};
    std::array usm{40, 7, c.sigma};
    ASSERT_EQ(
        ImageSharpen_AfterSR(nullptr, image.get(), usm.data(), image.get(),
                             guide ? guide : &no_plane, c.strength, c.normal, c.sharpen, 4, {}),
        kOk);
    EXPECT_TRUE(same_pixels(*image, *expected));
    EXPECT_TRUE(image.padding_intact());
    // The cap of 255 is written back to the caller's array, but the rise to 6 at strength 7 is
    // not.
    EXPECT_EQ(usm[2], std::min(c.sigma, 255));
  }
}

TEST(AfterSharpening, AFailureIsReturnedAndLeavesEachPixelOldOrFinished) {
  const TestImage soft = Burst({90, 70}).frames[0];
  for (const bool normal : {true, false}) {
    const auto sharpen = [&](void* memory, TestImage& image, _tag_PROCESSCB* progress) {
      std::array usm{64, 7, 4};
      return ImageSharpen_AfterSR(memory, nullptr, usm.data(), image.get(), nullptr, 4, normal, 8,
                                  4, progress);
    };
    TestImage sharp = soft, stopped = soft;
    ASSERT_EQ(sharpen(nullptr, sharp, nullptr), kOk);
    EXPECT_EQ(sharpen(nullptr, stopped, Poller(5).get()), kCancelled);
    // The lambda returns the finished value where the pixel has it and the old value elsewhere, so
    // a pixel that is neither makes the comparison fail.
    EXPECT_TRUE(follows(stopped.luma(), [&](int x, int y) {
      const uint8_t finished = sharp.luma().row(y)[x];
      return stopped.luma().row(y)[x] == finished ? finished : soft.luma().row(y)[x];
    }));

    int result = kOutOfMemory;
    // Each round offers an eighth more memory, so the allocations fail at later and later points
    // until all succeed. A failure must leave the image untouched, and any other error ends the
    // loop and fails the check after it.
    for (int size = 1 << 10; result == kOutOfMemory; size += size / 8) {
      TestImage image = soft;
      result = sharpen(TestMemory(size).get(), image, nullptr);
      EXPECT_TRUE(same_pixels(*image, result == kOk ? *sharp : *soft)) << size;
    }
    EXPECT_EQ(result, kOk);
  }
}

}  // namespace
}  // namespace velmora::test
