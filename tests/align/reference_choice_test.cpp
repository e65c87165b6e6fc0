/*
 * Checks the sharpness score against a plain formula, and then the choice of the reference and of
 * the weakest frame made from such scores. The formula is evaluated for several pixel formats,
 * window shapes and noise modes. The choice is tested once with scores measured from painted
 * frames and once with scores put into the handle, where no images are needed.
 */
#include "align/reference_choice.h"

#include <functional>
#include <numeric>

#include "align/sharpness.h"
#include "platform/result.h"
#include "support/burst.h"
#include "support/host.h"

namespace velmora::test {
namespace {

int score_by_formula(int width, int height, int noise_mode, std::function<int(int, int)> at) {
  std::vector<int> gradients;
  for (int y = 1; y < height; ++y) {
    for (int x = 1; x < width; ++x) {
      gradients.push_back(std::abs(at(x - 1, y) - at(x, y)) + std::abs(at(x, y - 1) - at(x, y)));
    }
  }
  if (noise_mode < kLowNoise) {
    std::ranges::sort(gradients, std::greater{});
    // In the noisier modes only the strongest 5 percent count, rounded: 100 gradients leave 5.
    // Each is halved before the sum, so an odd gradient loses its half.
    gradients.resize(static_cast<int>(0.5f + 0.05f * gradients.size()));
    for (int& gradient : gradients) gradient /= 2;
  }
  return std::accumulate(gradients.begin(), gradients.end(), 0);
}

TEST(Sharpness, IsTheGradientEnergyOfTheCentralWindow) {
  // The window is at most 2560 x 1920 in mode 0 and 640 x 480 in mode 1. Sides and offsets are
  // rounded down to multiples of 4: a width of 662 leaves 22, half is 11, so the window starts at
  // 8. A 2 x 2 frame leaves nothing and scores 0.
  const struct {
    uint32_t format;
    int width, height, mode;
    Rect window;
  } cases[] = {{0x801, 4000, 42, 0, {720, 0, 3280, 40}},
               {0x501, 70, 1934, 0, {0, 4, 68, 1924}},
               {0x503, 662, 90, 1, {8, 0, 648, 88}},
               {0x701, 30, 500, 1, {0, 8, 28, 488}},
               {0x601, 2, 2, 0, {0, 0, 0, 0}}};
  Random random;
  for (const auto& c : cases) {
    TestImage frame(c.width, c.height, c.format, 3);
    fill_random(*frame, random);
    const int step = Planes(*frame).layout().pixel_bytes, scale = c.mode == 1 ? 1 : 4;
    const auto luma = [&](int x, int y) {
      // In format 0x503 the luma is the second byte of a pixel, in the others the first.
      return frame.luma().row(c.window.top + y)[(c.window.left + x) * step + (c.format == 0x503)];
    };
    const auto measured = [&](int x, int y) -> int {
      if (scale == 1) return luma(x, y);
      // At quarter scale a value is the rounded mean of four samples two pixels apart, not of all
      // sixteen: 1, 2, 2, 2 gives (7 + 2) >> 2 = 2.
      x *= 4, y *= 4;
      return (luma(x, y) + luma(x + 2, y) + luma(x, y + 2) + luma(x + 2, y + 2) + 2) >> 2;
    };
    for (const int noise_mode : {kHighNoiseScaled, kLowNoise}) {
      std::vector<uint8_t> scratch(c.width * c.height / 8);
      Image* frames[] = {frame.get()};
      int score = -1;
      vktImage_variance_compuate(frames, scratch.data(), &score, 0, 1, c.mode, noise_mode);
      EXPECT_EQ(score, score_by_formula(width_of(c.window) / scale, height_of(c.window) / scale,
                                        noise_mode, measured))
          << std::hex << c.format;
    }
  }
}

TEST(ReferenceChoice, ScoresEveryFrameOfAnyBurst) {
  const TestHandle handle;
  handle->noise_mode = kLowNoise;
  handle->usable.fill(true);
  Burst burst({32, 32, kMaxFrames, VELMORA_FORMAT_GREY, 0, 1});
  for (int i = 0; i < kMaxFrames; ++i) {
    // Steps of four pixels become a ramp that rises by i + 1 per column at quarter scale. The 8 x
    // 8 result has 7 x 7 gradients, hence 49 (i + 1), and the last frame is the sharpest.
    paint(burst.frames[i].luma(), [&](int x, int) { return x / 4 * (i + 1); });
  }
  for (int count = 1; count <= kMaxFrames; ++count) {
    int reference = -1;
    ASSERT_EQ(vktRefImageSelect(handle.get(), burst.input().frame, count, &reference, nullptr),
              kOk);
    EXPECT_EQ(reference, count - 1);
    for (int i = 0; i < kMaxFrames; ++i) {
      EXPECT_EQ(handle->sharpness[i], i < count ? 49 * (i + 1) : 0);
    }
  }
}

TEST(ReferenceChoice, NamesTheSharpestAndTheWeakestUsableFrame) {
  // Of equal scores the first wins. A score of 17 beside 20 is not above 17 and is named, and
  // among five frames the weakest is named although 28 exceeds 25.5. An `unusable` of 11 lies past
  // every count here, so it rules out no frame.
  const struct {
    PerFrame<int> scores;
    int count, unusable, reference, weakest;
  } cases[] = {// A weakest frame stays only above 0.85 of the reference: 25.5 of 30, 17 of 20.
               {{10, 30, 30, 5}, 4, 11, 1, 3},
               {{28, 30}, 2, 11, 1, -1},
               {{26, 30}, 2, 11, 1, -1},
               {{17, 20}, 2, 11, 1, 0},
               {{28, 30, 29, 29, 29}, 5, 11, 1, 0},
               {{0}, 1, 11, 0, 0},
               {{50, 10, 30}, 3, 0, 2, 1}};
  const TestHandle handle;
  handle->preprocess_on = true;  // the scores exist
  for (const auto& c : cases) {
    handle->sharpness = c.scores;
    handle->usable.fill(true);
    handle->usable[c.unusable] = false;
    // Neither -2 is a possible answer, so an output that was not written cannot pass for the -1
    // that means no weakest frame.
    int reference = -2, weakest = -2;
    // With the scores already in the handle, the frames are not needed and may be null.
    ASSERT_EQ(vktRefImageSelect(handle.get(), nullptr, c.count, &reference, &weakest), kOk);
    EXPECT_EQ(std::pair(reference, weakest), std::pair(c.reference, c.weakest));
  }
}

}  // namespace
}  // namespace velmora::test
