#include "filter/sharpen/unsharp.h"

#include <array>
#include <climits>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "filter/sharpen/box_unsharp.h"
#include "filter/sharpen/gain.h"
#include "platform/progress.h"
#include "support/failing_heap.h"
#include "support/host.h"
#include "support/images.h"

namespace velmora::test {
namespace {

using Pixels = TestPlane<uint8_t>;

struct Gain {
  Gain(int sigma, int amount, int limit) { compute_wei_amount(table.data(), sigma, amount, limit); }
  int64_t operator()(int difference) const { return table[kGainCentre + difference]; }

  std::array<int32_t, kGainTableLength> table{};
};

// From rows that hardly vary to rows that span all levels, for differences of every size.
Pixels noise(int width, int height) {
  Random random;
  Pixels pixels(width, height, 3);
  for (int y = 0; y < height; ++y) {
    const int spread = divide_up(128 * (y + 1), height);
    fill_random(pixels.plane().rows(y, y + 1), random, 128 - spread, 127 + spread);
  }
  return pixels;
}

int sharpened(int pixel, int smooth, const Gain& gain) {
  return saturate<uint8_t>(((pixel - smooth) * gain(pixel - smooth) + 128 * pixel) >> 7);
}

int box_sharpened(const Pixels& source, int x, int y, int radius, const Gain& gain) {
  int sum = 0, area = 0;
  for (int dy = -radius; dy <= radius; ++dy) {
    for (int dx = -radius; dx <= radius; ++dx, ++area) sum += source.clamped(x + dx, y + dy);
  }
  return sharpened(source.at(x, y), (1 << 22) / area * sum >> 22, gain);
}

int sharpen(const Pixels& source, const Pixels& result, int use_median, int threads,
            Progress* progress = nullptr, void* memory = nullptr) {
  return SharpenUSM_C1(memory, source.data(), source.width(), source.height(), source.pitch(),
                       result.data(), result.pitch(), nullptr, 32, 7, 4, use_median, 15, threads,
                       progress);
}

// The enhancement's settings, then some that are too wide for the vector loops.
const struct {
  uint8_t sigma;
  int amount, limit;
} kSettings[] = {{4, 32, 15}, {1, 256, 30}, {0, 42, 0}, {2, 300, 0}, {2, -90, 0}, {1, INT_MAX, 0}};

TEST(Gain, RisesPastTheSigmaAndFallsAtTheLimit) {
  const struct {
    int sigma, amount, limit, difference, gain;
  } cases[] = {// 128 / 51 and 1920 / 202 lie just above a half, where the cap rounds up.
               {1, 128, 0, 1, 50},   {1, 128, 0, 3, 127}, {1, 128, 0, 255, 128},
               {1, 128, 1, 3, 43},   {1, 128, 1, 51, 3},  {6, 48, 15, 0, 0},
               {6, 48, 15, 9, 32},   {6, 48, 15, 40, 48}, {6, 48, 15, 41, 47},
               {6, 48, 15, 202, 10}, {6, 48, 15, 255, 8}, {0, 64, 0, 0, 0},
               {0, 64, 0, 1, 64}};
  for (const auto& c : cases) {
    const Gain gain(c.sigma, c.amount, c.limit);
    EXPECT_EQ(gain(c.difference), c.gain);
    EXPECT_EQ(gain(-c.difference), c.gain);
    std::array<int32_t, kGainTableLength> detail{};
    compute_wei_amount_detail(detail.data(), c.sigma, c.amount, 99, c.limit);
    EXPECT_EQ(detail, gain.table);
  }
}

TEST(Gain, AppliesToEveryPairOfPixelAndBlur) {
  const Pixels source(256, 256), result(256, 256);
  paint(source.plane(), [](int x, int) { return x; });
  for (const auto& s : kSettings) {
    const Gain gain(s.sigma, s.amount, s.limit);
    paint(result.plane(), [](int, int y) { return y; });
    SharpenBand band{source.plane(), result.plane(), nullptr, {0, 256}, gain.table.data(), -1};
    thread_image_usm_sharpen(&band);
    EXPECT_EQ(band.result, kOk);
    EXPECT_TRUE(follows(result.plane(), [&](int x, int y) { return sharpened(x, y, gain); }));
  }
}

TEST(BoxUnsharp, FollowsItsFormula) {
  const struct {
    int width, height, radius, threads;
  } cases[] = {{1, 1, 2, 0},    {2, 2, 7, 4},   {32, 9, 0, 1}, {101, 70, 2, 4},
               {49, 40, 7, 20}, {3, 481, 7, 8}, {9, 30, 3, 1}};
  for (const auto& c : cases) {
    for (const auto& s : kSettings) {
      const Pixels source = noise(c.width, c.height), result(c.width, c.height, 5);
      const Pixels in_place = source;
      EXPECT_EQ(
          Box_SharpenUSM_Detail_C1(nullptr, in_place.data(), c.width, c.height, in_place.pitch(),
                                   in_place.data(), in_place.pitch(), nullptr, s.amount, c.radius,
                                   s.sigma, s.limit, c.threads, nullptr),
          kOk);
      EXPECT_EQ(Box_SharpenUSM_Detail_C1(nullptr, source.data(), c.width, c.height, source.pitch(),
                                         result.data(), result.pitch(), nullptr, s.amount, c.radius,
                                         s.sigma, s.limit, c.threads, nullptr),
                kOk);
      const Gain gain(s.sigma, s.amount, s.limit);
      EXPECT_TRUE(follows(result.plane(), [&](int x, int y) {
        return box_sharpened(source, x, y, c.radius, gain);
      }));
      EXPECT_TRUE(same_pixels(in_place.plane(), result.plane()));
      EXPECT_TRUE(result.padding_intact() && in_place.padding_intact());
    }
  }
}

TEST(BoxUnsharp, ARowIsWrittenFromTheWindowThatItIsGiven) {
  const Pixels source = noise(70, 3), result(70, 1);
  const Gain gain(1, 96, 30);
  std::array<int32_t, 70 + 3> accumulator{};
  for (int y = 0; y < 3; ++y)
    ImageUSMSharpen_Box_AddRow(accumulator.data(), &source.at(0, y), 70, 1);
  ImageUSMSharpen_Box_Row(result.data(), &source.at(0, 1), nullptr, accumulator.data(),
                          &gain.table[kGainCentre], 70, 1, (1 << 22) / 9, 0);
  EXPECT_TRUE(
      follows(result.plane(), [&](int x, int) { return box_sharpened(source, x, 1, 1, gain); }));
}

TEST(BoxUnsharp, AStripeIsBlendedByItsRowsOfTheMask) {
  const Pixels source = noise(70, 12), weights(70, 12, 1);
  paint(weights.plane(), [](int x, int y) { return x * y; });
  Image mask = grey_image(weights.plane());
  const Gain gain(1, 96, 30);
  for (const int variant : {0, 1}) {
    const Pixels result(70, 12);
    std::array<int32_t, 70 + 2 * 3 + 1> accumulator;
    ImageUSMSharpen_Box_Stripe(source.data(), 70, 12, source.pitch(), result.data(), 70, 2, 11,
                               &mask, 3, gain.table.data(), accumulator.data(), variant);
    EXPECT_TRUE(follows(result.plane(), [&](int x, int y) -> int {
      if (y < 2 || y >= 11) return Pixels::kUnwritten;
      const int c = box_sharpened(source, x, y, 3, gain), p = source.at(x, y), t = weights.at(x, y);
      if (variant == 0) return t > 64 ? c : (2 * (64 - t) * (p - c) + 256 * c + 128) >> 8;
      return t > 128 ? c : ((128 - t) * (p - c) + 128 * c + 64) >> 7;
    }));
  }
}

TEST(BoxUnsharp, PollsOncePerChunkAndReportsEvenASingleCancel) {
  const Pixels source = noise(20, 100), result(20, 100);
  Poller idle, once(5, 5), unasked(0);
  EXPECT_EQ(sharpen(source, result, 0, 4, idle.get()), kOk);
  EXPECT_EQ(idle.polls(), 32);
  const Gain gain(4, 32, 15);
  EXPECT_TRUE(
      follows(result.plane(), [&](int x, int y) { return box_sharpened(source, x, y, 2, gain); }));
  EXPECT_EQ(sharpen(source, result, 0, 4, once.get()), kCancelled);
  EXPECT_EQ(sharpen(source, result, 0, 1, unasked.get()), kOk);
  EXPECT_EQ(sharpen(source, result, 1, 4, unasked.get()), kOk);
}

TEST(MedianUnsharp, FollowsItsFormula) {
  cv::setNumThreads(0);  // the thread sanitizer cannot follow OpenCV's pool
  const struct {
    int width, height, threads;
  } cases[] = {{3, 3, 4}, {64, 5, 0}, {83, 70, 4}, {37, 20, 20}};
  for (const auto& c : cases) {
    const Pixels source = noise(c.width, c.height), result(c.width, c.height, 5);
    const cv::Mat input(c.height, c.width, CV_8U, source.data(), source.pitch());
    cv::Mat_<uint8_t> blur, median;
    cv::GaussianBlur(input, blur, {5, 5}, 0);
    cv::medianBlur(blur, median, 3);
    for (const auto& s : kSettings) {
      EXPECT_EQ(SharpenUSM_C1(nullptr, source.data(), c.width, c.height, source.pitch(),
                              result.data(), result.pitch(), nullptr, s.amount, 7, s.sigma, 1,
                              s.limit, c.threads, nullptr),
                kOk);
      const Gain gain(6, saturate<int>(int64_t{s.amount} * 3 / 2), s.limit);
      EXPECT_TRUE(follows(result.plane(), [&](int x, int y) {
        const int p = source.at(x, y), a = p - blur(y, x), b = p - median(y, x);
        return saturate<uint8_t>(p + ((a * gain(a) + b * gain(b)) >> 8));
      }));
      EXPECT_TRUE(result.padding_intact());
    }
  }
}

TEST(Unsharp, RefusesBadArgumentsAndSurvivesAnyShortage) {
  const Pixels source = noise(40, 40), result(40, 40), narrow(2, 40);
  EXPECT_EQ(sharpen(narrow, result, 1, 4), kInvalidArgument);
  for (const int radius : {-1, 1024}) {
    EXPECT_EQ(Box_SharpenUSM_Detail_C1(nullptr, source.data(), 40, 40, source.pitch(),
                                       result.data(), 40, nullptr, 32, radius, 1, 0, 1, nullptr),
              kInvalidArgument);
  }
  for (const int use_median : {0, 1}) {
    EXPECT_EQ(sharpen(source, source, use_median, 4), kUnsupported);
    int size = 512, outcome;
    while ((outcome = sharpen(source, result, use_median, 4, nullptr, TestMemory(size).get()))) {
      ASSERT_EQ(outcome, kOutOfMemory);
      size += 512;
    }
    EXPECT_GT(size, 2048);
    const FailingHeap no_events(HeapRequests::kEvents);
    EXPECT_EQ(sharpen(source, result, use_median, 4), kEventFailed);
  }
}

}  // namespace
}  // namespace velmora::test
