#include "filter/noise_estimate.h"

#include <cmath>

#include "platform/result.h"
#include "support/failing_heap.h"
#include "support/host.h"
#include "support/images.h"

namespace velmora::test {
namespace {

using Pixels = TestPlane<uint8_t>;

TEST(NoiseEstimate, RecoversTheNoiseOfEachBrightnessAndIgnoresTexture) {
  Random random;
  const Pixels plane(401, 161, 3);
  paint(plane.plane(), [&](int x, int) {
    if (x < 150) return std::lround(40 + 3 * random.normal());
    if (x < 300) return std::lround(220 + 6 * random.normal());
    return 70L + x % 25 * 4;
  });
  const Image image = grey_image(plane.plane());
  for (const int wide_blur : {0, 1}) {
    float overall = 0, noise[4];
    ASSERT_EQ(noiseEstBin(TestMemory(1 << 17).get(), &image, &overall, noise, 4, wide_blur), kOk);
    EXPECT_NEAR(std::sqrt(noise[0]), 3, 0.15);
    EXPECT_NEAR(std::sqrt(noise[3]), 6, 0.15);
    EXPECT_NEAR(overall, (9 + 36) / 2.0, 1.5);
    EXPECT_EQ(noise[1], overall);
    EXPECT_EQ(noise[2], overall);
  }
}

// A constant 255 blurs to 254, so every sample has a noise of exactly 1.
TEST(NoiseEstimate, NeedsAThousandSamplesAndServesAnyBinCount) {
  struct Case {
    int width, height, bins, noisy_bin;
  };
  constexpr int kNone = -1;
  // 33 x 44 pixels hold 7 x 9 blocks of 16.
  for (const Case c : {Case{33, 44, 4, 3},
                       {32, 44, 4, kNone},
                       {33, 43, 4, kNone},
                       {1, 1, 1, kNone},
                       {33, 44, 100, 99},
                       {33, 44, 300, 254},
                       {33, 44, 0, kNone}}) {
    const Pixels src(c.width, c.height, 1), blurred(c.width, c.height, 2);
    fill_plane(src.plane(), 255);
    std::vector<float> noise(c.bins, -1);
    EXPECT_EQ(noise_estimate(src.data(), c.width, c.height, src.pitch(), noise.data(), c.bins,
                             blurred.data(), blurred.pitch(), 0),
              c.noisy_bin == kNone ? 0 : 1);
    for (int bin = 0; bin < c.bins; ++bin) EXPECT_EQ(noise[bin], bin == c.noisy_bin ? 1 : 0);
  }
}

TEST(NoiseEstimate, AFailureIsReturnedAndWritesNothing) {
  TestImage image(64, 64);
  float overall = -1, noise = -1;
  EXPECT_EQ(noiseEstBin(TestMemory(1024).get(), image.get(), &overall, &noise, 1, 0), kOutOfMemory);
  EXPECT_EQ(noiseEstBin(nullptr, image.get(), &overall, &noise, 0, 0), kInvalidArgument);
  {
    const FailingHeap no_events(HeapRequests::kEvents);
    EXPECT_EQ(noiseEstBin(nullptr, image.get(), &overall, &noise, 1, 0), kEventFailed);
  }
  // The blurred image fits, but the box filter's accumulators do not.
  image->width = 1 << 27;
  image->height = 2;
  EXPECT_EQ(noiseEstBin(nullptr, image.get(), &overall, &noise, 1, 0), kOutOfMemory);
  EXPECT_EQ(overall, -1);
  EXPECT_EQ(noise, -1);
}

}  // namespace
}  // namespace velmora::test
