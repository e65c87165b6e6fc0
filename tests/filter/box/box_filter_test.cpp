/*
 * Checks the box filters for 32-bit sums and means and for 8-bit means, over images from a single
 * pixel to many rows. The 32-bit results are held against a direct sum with repeated borders, the
 * 8-bit ones against OpenCV's sums, with and without threads. The failing calls come last and
 * share a destination that must stay unwritten.
 */
#include "filter/box/box_filter.h"

#include <optional>

#include <opencv2/imgproc.hpp>

#include "filter/window_sum.h"
#include "kpr/core/matrix.h"
#include "platform/arithmetic.h"
#include "platform/result.h"
#include "support/failing_heap.h"
#include "support/failing_threads.h"
#include "support/host.h"
#include "support/images.h"

namespace velmora::test {
namespace {

struct Case {
  int width, height, radius;
};

// Smaller than the window, one chunk, and many chunks with a longer last one.
constexpr Case kCases[] = {{1, 1, 2}, {3, 2, 4}, {21, 9, 0}, {19, 31, 1}, {45, 71, 2}, {9, 133, 5}};

TEST(BoxFilter, SumsAndMeansAreExactWhileTheAccumulatorsWrap) {
  Random random;
  const TestMemory memory(1 << 16);
  for (const Case c : kCases) {
    const int area = (2 * c.radius + 1) * (2 * c.radius + 1);
    const TestPlane<int32_t> src(c.width, c.height, 3), dst(c.width, c.height, 1);
    // Bounds the values so that any window's sum fits 32 bits. At radius 5 the area is 121, the
    // bound is 17747798, and the largest sum is 2147483558.
    fill_random(src.plane(), random, -(INT32_MAX / area), INT32_MAX / area);
    // Zero asks for sums, and another value, here 7, for means.
    for (const int mean : {0, 7}) {
      ASSERT_EQ(Box_Filter_NS32I(memory.get(), src.data(), c.width, c.height, src.pitch(),
                                 dst.data(), dst.pitch(), c.radius, mean),
                kOk);
      EXPECT_TRUE(follows(dst.plane(), [&](int x, int y) {
        const int32_t sum =
            sum_around(x, y, c.radius, [&](int u, int v) { return src.clamped(u, v); });
        // Multiplies by a float reciprocal as a division could round differently, and the
        // comparison is exact.
        return mean ? truncate_to_int(static_cast<float>(sum) * (1.0f / area)) : sum;
      }));
      EXPECT_TRUE(dst.padding_intact());
    }
  }
}

TEST(BoxFilter, EightBitMeansTruncateOpenCvsSumsWithOrWithoutThreads) {
  Random random;
  for (const bool threads : {true, false}) {
    // Filled in the second round only, and destroyed at the end of it, so the first round can
    // start threads.
    std::optional<FailingThreads> failing;
    if (!threads) failing.emplace();
    for (const Case c : kCases) {
      const int side = 2 * c.radius + 1;
      const TestPlane<uint8_t> src(c.width, c.height, 3), dst(c.width, c.height, 1);
      fill_random(src.plane(), random);
      ASSERT_EQ(Box_Filter_C1(nullptr, src.data(), c.width, c.height, src.pitch(), dst.data(),
                              dst.pitch(), c.radius),
                kOk);
      cv::Mat sums;
      // Without normalising, OpenCV returns the plain sums, leaving the rounding to the formula
      // below.
      cv::boxFilter(matrix_of(src.plane()), sums, CV_32S, {side, side}, {-1, -1}, false,
                    cv::BORDER_REPLICATE);
      EXPECT_TRUE(follows(dst.plane(), [&](int x, int y) {
        // The truncated reciprocal can cost a level: at radius 2 a flat 100 sums to 2500, and 2500
        // * 167772 >> 22 is 99.
        return sums.at<int>(y, x) * ((1 << 22) / (side * side)) >> 22;
      }));
      EXPECT_TRUE(dst.padding_intact());
    }
  }
}

TEST(BoxFilter, WritesNothingWhenItFails) {
  const TestMemory memory(1024);
  const TestPlane<int32_t> src(8, 8), dst(8, 8);
  const auto filter = [&](void* manager, int radius) {
    return Box_Filter_NS32I(manager, src.data(), 8, 8, 8, dst.data(), 8, radius, 0);
  };
  EXPECT_EQ(filter(memory.get(), 1), kOutOfMemory);
  // A radius this large must end as a lack of memory, not as a size that wrapped to something
  // small.
  EXPECT_EQ(filter(nullptr, INT32_MAX), kOutOfMemory);
  EXPECT_EQ(filter(nullptr, -1), kInvalidArgument);
  // Made after the other calls, so that it affects just the last one.
  const FailingHeap no_events(HeapRequests::kEvents);
  EXPECT_EQ(filter(nullptr, 1), kEventFailed);
  EXPECT_TRUE(follows(dst.plane(), [&](int, int) { return dst.kUnwritten; }));
}

}  // namespace
}  // namespace velmora::test
