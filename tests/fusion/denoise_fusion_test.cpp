/*
 * Checks Image_Multi_Single_Denoise_Fusion against a per-sample formula. The single frame is first
 * denoised by vktImgPyramidDenoise_Stripe, and the fused image must then equal the old one moved
 * towards that result by a share taken from the weights.
 */
#include "fusion/denoise_fusion.h"

#include <gtest/gtest.h>

#include "filter/denoise/denoise.h"
#include "platform/result.h"
#include "support/host.h"
#include "support/images.h"

namespace velmora::test {
namespace {

TEST(DenoiseFusion, BlendsTowardTheDenoisedFrameWhereWeightsAreLow) {
  Random random;
  for (const uint32_t format : {VELMORA_FORMAT_I420, VELMORA_FORMAT_NV12}) {
    const TestHandle handle(4 << 20);
    TestImage single(96, 80, format, 3), before(96, 80, format, 1), denoised = single;
    fill_random(*single, random);
    fill_random(*before, random);
    const TestPlane<uint8_t> weights(96, 80);
    fill_random(weights.plane(), random, 0, 70);
    ASSERT_EQ(vktImgPyramidDenoise_Stripe(handle.get(), single.get(), denoised.get(),
                                          {8, 8, 88, 72}, 40, 40, 0, nullptr),
              kOk);

    TestImage fused = before, smaller(94, 80, format);
    const auto mend = [&](TestImage& image, _tag_PROCESSCB* progress) {
      return Image_Multi_Single_Denoise_Fusion(handle.get(), image.get(), single.get(),
                                               weights.data(), 20, progress);
    };
    // The formula below starts from before, so the cancelled call must leave fused as it was.
    EXPECT_EQ(mend(smaller, nullptr), kInvalidArgument);
    EXPECT_EQ(mend(fused, Poller(0).get()), kCancelled);
    ASSERT_EQ(mend(fused, nullptr), kOk);
    for (int i = 0; i < Planes(*fused).count(); ++i) {
      EXPECT_TRUE(follows(fused.plane(i), [&](int x, int y) {
        const int w = weights.at(x * 96 / fused.plane(i).width, i == 0 ? y : 2 * y);
        const int old = before.plane(i).row(y)[x], other = denoised.plane(i).row(y)[x];
        // The share is out of 256. Luma gets 192, three quarters, at weight 0 and nothing at 64;
        // chroma reaches 0 at 32 and turns negative beyond, moving away from the denoised value,
        // hence the clamp.
        const int share = w > 64 ? 0 : i == 0 ? 192 - 3 * w : 128 - 4 * w;
        return std::clamp(old + ((share * (other - old) + 128) >> 8), 0, 255);
      }));
    }
    EXPECT_TRUE(fused.padding_intact());
  }
}

}  // namespace
}  // namespace velmora::test
