#include "filter/median.h"

#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

#include "platform/result.h"
#include "support/images.h"

namespace velmora::test {
namespace {

auto median_of(const TestPlane<uint8_t>& source, int kernel_size, int channels) {
  return [&source, radius = kernel_size / 2, channels](int x, int y) {
    std::vector<uint8_t> window;
    for (int dy = -radius; dy <= radius; ++dy) {
      for (int dx = -radius; dx <= radius; ++dx) {
        const int pixel = std::clamp(x / channels + dx, 0, source.width() / channels - 1);
        window.push_back(source.clamped(pixel * channels + x % channels, y + dy));
      }
    }
    std::ranges::sort(window);
    return window[window.size() / 2];
  };
}

const struct {
  int width, height, kernel_size;
} kCases[] = {{9, 4, 1}, {1, 1, 3}, {1, 5, 3},  {2, 2, 3},  {75, 11, 3},
              {2, 2, 5}, {7, 9, 5}, {43, 7, 5}, {13, 6, 9}, {9, 10, 19}};

TEST(Median, FiltersEachChannelOnItsOwn) {
  Random random;
  for (const auto& c : kCases) {
    for (const int channels : {1, 3, 4}) {
      const TestPlane<uint8_t> source(c.width * channels, c.height, 3);
      const TestPlane<uint8_t> result(c.width * channels, c.height, 5);
      fill_random(source.plane(), random);
      EXPECT_EQ(MedianBlur_8u(source.data(), source.pitch(), result.data(), result.pitch(), c.width,
                              c.height, c.kernel_size, channels),
                kOk);
      EXPECT_TRUE(follows(result.plane(), median_of(source, c.kernel_size, channels)));
      EXPECT_TRUE(result.padding_intact());
    }
  }
}

TEST(Median, BandsCoverThePlaneWithAnyThreadCount) {
  Random random;
  for (const auto& c : kCases) {
    for (const int threads : {0, 3, 20}) {
      const TestPlane<uint8_t> source(c.width, c.height, 3), result(c.width, c.height, 5);
      fill_random(source.plane(), random);
      EXPECT_EQ(MedianBlur_8u_C1(source.data(), source.pitch(), result.data(), result.pitch(),
                                 c.width, c.height, c.kernel_size, threads),
                kOk);
      EXPECT_TRUE(follows(result.plane(), median_of(source, c.kernel_size, 1)));
      EXPECT_TRUE(result.padding_intact());
    }
  }
}

TEST(Median, RefusesBadKernelsAndChannelsBeforeItWrites) {
  const TestPlane<uint8_t> source(4, 2), result(4, 2);
  fill_plane(source.plane(), 1);
  for (const int kernel_size : {-3, 0, 4, 7}) {
    EXPECT_EQ(MedianBlur_8u(source.data(), 4, result.data(), 4, 4, 2, kernel_size, 1),
              kInvalidArgument);
    EXPECT_EQ(MedianBlur_8u_C1(source.data(), 4, result.data(), 4, 4, 2, kernel_size, 2),
              kInvalidArgument);
  }
  EXPECT_EQ(MedianBlur_8u(source.data(), 4, result.data(), 4, 2, 2, 3, 2), kInvalidArgument);
  EXPECT_TRUE(follows(result.plane(), [](int, int) { return TestPlane<uint8_t>::kUnwritten; }));
}

}  // namespace
}  // namespace velmora::test
