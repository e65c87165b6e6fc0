/*
 * Compares RGB_ReSize, sample by sample, with a slow direct evaluation of the bicubic formula on
 * three 16-bit planes. The reference reads its weights from InitCubicCoeffTab, whose entries are
 * pinned separately, and applies one lambda twice, across columns and then down rows. DeepImage
 * owns the samples its Image points into, so it must outlive the calls.
 */
#include "warp/bicubic.h"

#include "platform/result.h"
#include "support/host.h"
#include "support/images.h"

namespace velmora::test {
namespace {

struct DeepImage {
  DeepImage(int width, int height)
      : planes{{width, height, 3}, {width, height, 3}, {width, height, 3}},
        image{0, width, height, {}, {2 * planes[0].pitch()}} {
    for (int i = 0; i < 3; ++i) image.plane[i] = reinterpret_cast<uint8_t*>(planes[i].data());
  }

  // Declared ahead of image, whose initialiser reads planes[0].pitch() and doubles it to turn
  // 16-bit samples into bytes.
  TestPlane<uint16_t> planes[3];
  Image image;
};

std::vector<int32_t> cubic_weights() {
  std::vector<int32_t> weights(2050);
  InitCubicCoeffTab(weights.data());
  return weights;
}

TEST(Bicubic, WeightsTruncateTowardZero) {
  const std::vector<int32_t> weights = cubic_weights();
  const int cases[][3] = {{0, 1024, 0}, {256, 888, -71}, {512, 576, -63}, {1024, 0, 0}};
  for (const auto& [pair, near, far] : cases) {
    EXPECT_EQ(weights[2 * pair], near);
    EXPECT_EQ(weights[2 * pair + 1], far);
  }
}

TEST(Bicubic, FollowsItsFormulaWithRepeatedEdges) {
  const std::vector<int32_t> weights = cubic_weights();
  // Sums weight * value(index) over the four taps of destination pixel i.
  const auto convolve = [&](int i, int source_size, int size, auto value) {
    const float position = float(source_size) / size * i;
    // f runs from 0 to 1024 inclusive, hence 1025 pairs in the table. From 9 to 31 samples, pixel
    // 5 lies at 1.4516: index 1, f 462, g 562, taps 0 to 3.
    const int index = position, f = (position - index) * 1024 + 0.5f, g = 1024 - f;
    return weights[2 * f + 1] * value(index - 1) + weights[2 * f] * value(index) +
           weights[2 * g] * value(index + 1) + weights[2 * g + 1] * value(index + 2);
  };

  const TestMemory memory(1 << 14);
  Random random;
  const int sizes[][4] = {{9, 7, 31, 23}, {40, 53, 11, 5}, {5, 5, 5, 6}, {3, 2, 3, 2}};
  for (const auto& size : sizes) {
    DeepImage source(size[0], size[1]), resized(size[2], size[3]);
    for (int i = 0; i < 3; ++i) {
      fill_random(source.planes[i].plane(), random, 0, i == 2 && size[0] > 3 ? 65535 : 1023);
    }
    ASSERT_EQ(RGB_ReSize(memory.get(), &source.image, &resized.image), kOk);
    for (int i = 0; i < 3; ++i) {
      EXPECT_TRUE(follows(resized.planes[i].plane(), [&](int x, int y) {
        const int64_t sum = convolve(y, size[1], size[3], [&](int row) {
          return convolve(x, size[0], size[2], [&](int column) {
            return int64_t{source.planes[i].clamped(column, row)};
          });
        });
        // Both passes scale by 1024, so the sum has 20 fractional bits and 65535 << 20 needs
        // int64_t. The third plane's larger values check the clamp to 10 bits.
        return std::clamp<int>((sum + (1 << 19)) >> 20, 0, 1023);
      }));
      EXPECT_TRUE(resized.planes[i].padding_intact());
    }
  }
}

TEST(Bicubic, RefusesWhatItCannotServe) {
  const TestMemory memory(4096);
  DeepImage small(4, 4), source(5, 5), larger(8, 8), wide(32768, 5);
  EXPECT_EQ(RGB_ReSize(nullptr, &source.image, &small.image), kInvalidArgument);
  EXPECT_EQ(RGB_ReSize(nullptr, &wide.image, &larger.image), kUnsupported);
  EXPECT_EQ(RGB_ReSize(memory.get(), &source.image, &larger.image), kOutOfMemory);
}

}  // namespace
}  // namespace velmora::test
