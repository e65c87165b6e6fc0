/*
 * Checks the guided filter in its full form and in a fast form that works on a reduced image, both
 * against one formula. That formula derives a gain `a` and an offset `b` per window from
 * covariances, averages both and applies them to the full-size guide. The two forms round
 * differently, so `shift` selects the arithmetic throughout. Further tests cover edge keeping,
 * failures and the automatic threshold.
 */
#include "filter/guided/guided_filter.h"

#include "filter/guided/fast_resample.h"
#include "filter/window_sum.h"
#include "platform/result.h"
#include "support/failing_heap.h"
#include "support/host.h"
#include "support/images.h"

namespace velmora::test {
namespace {

using Pixels = TestPlane<uint8_t>;
using Map = TestPlane<int32_t>;

constexpr int kWidth = 70, kHeight = 45, kSide = 5, kArea = kSide * kSide;

// Filters `input` in place; shift 0 stands for the full filter.
int filter(void* memory, const Pixels& guide, const Pixels& input, float eps, int shift) {
  // The fast form takes no pitch, so its planes must have no padding.
  if (shift > 0) {
    return fastGuidedFilter(memory, guide.data(), input.data(), kWidth, kHeight, kSide, eps, shift);
  }
  const int pitch = guide.pitch();
  const Map a(kWidth, kHeight, pitch - kWidth), b = a;
  const int result = Image_Guide_Compute_a_b(memory, guide.data(), input.data(), a.data(), b.data(),
                                             kWidth, kHeight, pitch, kSide, eps);
  // The second step is the one that overwrites `input`, so a failure in the first leaves it alone.
  if (result == kOk) {
    Image_Guide_Resule(guide.data(), input.data(), kWidth, kHeight, pitch, pitch, a.data(),
                       b.data());
  }
  return result;
}

Pixels filtered_by_formula(const Pixels& guide, const Pixels& input, float eps, int shift) {
  const int width = kWidth >> shift, height = kHeight >> shift;
  const auto sum = [&](int x, int y, auto sample) {
    return sum_around(x, y, kSide / 2, [&](int u, int v) {
      return sample(std::clamp(u, 0, width - 1), std::clamp(v, 0, height - 1));
    });
  };
  const auto mean = [&](int x, int y, auto sample) -> int {
    return sum(x, y, sample) * (1.0f / kArea);
  };
  const auto i = [&](int x, int y) { return guide.at(x << shift, y << shift); };
  const auto p = [&](int x, int y) { return input.at(x << shift, y << shift); };
  const auto level = [&](int x, int y, auto sample) -> int64_t {
    // The full form multiplies by 65536 / 25 cut down to 2621, so a flat area can come out one
    // lower: 90 has a sum of 2250, and 2250 * 2621 >> 16 is 89.
    return shift ? mean(x, y, sample) : sum(x, y, sample) * (65536 / kArea) >> 16;
  };
  const auto covariance = [&](int x, int y, auto other) -> int {
    const auto product = [&](int u, int v) { return i(u, v) * other(u, v); };
    if (shift) return mean(x, y, product) - mean(x, y, i) * mean(x, y, other);
    // 104 is 65536 / 625 rounded down, which replaces the division by the squared area.
    return 104 * (kArea * sum(x, y, product) - sum(x, y, i) * sum(x, y, other)) >> 16;
  };

  const Map covariances(width, height), a = covariances, b = covariances;
  paint(covariances.plane(), [&](int x, int y) { return covariance(x, y, p); });
  // A negative eps asks for an automatic one, twice the threshold taken from these covariances.
  // They must therefore be complete before any gain is computed.
  if (eps < 0) eps = 2 * Image_Guide_Abs_Thresh(nullptr, covariances.data(), width * height);
  paint(a.plane(), [&](int x, int y) {
    const float cov = covariances.at(x, y);
    float denominator = covariance(x, y, i) + eps;
    // Limits the gain of the fast form to 10: a covariance of 240 over 15 would give 16, so the
    // denominator becomes 24.
    if (shift && 10 * denominator < cov) denominator = cov * 0.1;
    // Gains carry 20 fractional bits. A flat guide with eps 0 has a denominator of 0 and gets no
    // gain.
    return denominator == 0 ? 0 : cov / denominator * 1048576;
  });
  // level() returns 64 bits because a gain of 10 times 255 exceeds an int once it carries its 20
  // fractional bits.
  paint(b.plane(),
        [&](int x, int y) { return level(x, y, p) - (a.at(x, y) * level(x, y, i) >> 20); });

  // Averages a coefficient map over the window and, in the fast form, enlarges it to full size.
  const auto spread = [&](const Map& map) {
    Map means(width, height), full(kWidth, kHeight);
    paint(means.plane(),
          [&](int x, int y) { return mean(x, y, [&](int u, int v) { return map.at(u, v); }); });
    if (shift) fastBilinearInter_32I(means.data(), full.data(), kHeight, kWidth, shift, 0);
    return shift ? full : means;
  };
  const Map gains = spread(a), offsets = spread(b);
  Pixels result(kWidth, kHeight);
  paint(result.plane(), [&](int x, int y) {
    return std::clamp<int>(offsets.at(x, y) + (int64_t{gains.at(x, y)} * guide.at(x, y) >> 20), 0,
                           255);
  });
  return result;
}

TEST(GuidedFilter, FollowsItsFormulaWithFlatGuidesAndSteepGains) {
  Random random;
  const TestMemory memory(1 << 18);
  for (const int shift : {0, 1, 2}) {
    for (const float eps : {0.0f, 50.0f, -1.0f}) {
      // From left to right: a flat guide, a bright one that the input magnifies, and noise.
      const Pixels guide(kWidth, kHeight, shift ? 0 : 3), input = guide;
      paint(guide.plane(),
            [&](int x, int) { return x < 20 ? 90 : random.between(x < 50 ? 240 : 0, 255); });
      paint(input.plane(), [&](int x, int y) {
        // Stretches 240 to 255 over 0 to 240, a gain of 16, which the fast form has to limit.
        return x >= 20 && x < 50 ? 16 * (guide.at(x, y) - 240) : random.between(0, 255);
      });
      // Has to come before the filter runs, since that overwrites `input`.
      const Pixels expected = filtered_by_formula(guide, input, eps, shift);
      ASSERT_EQ(filter(memory.get(), guide, input, eps, shift), kOk);
      EXPECT_TRUE(same_pixels(input.plane(), expected.plane())) << shift << ", " << eps;
      EXPECT_TRUE(input.padding_intact());
    }
  }
}

TEST(GuidedFilter, SmoothsNoiseAndKeepsAnEdge) {
  Random random;
  const Pixels clean(kWidth, kHeight);
  paint(clean.plane(), [](int x, int) { return x < 36 ? 30 : 200; });
  const Pixels noisy = clean;
  add_noise(noisy.plane(), 6, random);
  for (const int shift : {0, 1}) {
    const Pixels result = noisy;
    // An eps of 400 is small next to the variance across the step, 170 * 170 * 0.24 = 6936 with
    // two of five columns on one side, so the gain there stays near 1 and the edge survives.
    ASSERT_EQ(filter(nullptr, noisy, result, 400, shift), kOk);
    EXPECT_LT(rms_difference(result.plane(), clean.plane()), 3.6);
    EXPECT_GT(result.at(36, 20) - result.at(35, 20), 120);
  }
}

TEST(GuidedFilter, AThresholdOfFourIsNoFailure) {
  // Columns of 100 and 104 in turn have a variance of 3.84 in every inner window.
  const Pixels guide(kWidth, kHeight);
  paint(guide.plane(), [](int x, int) { return 100 + x % 2 * 4; });
  const Pixels automatic = guide, given = guide;
  ASSERT_EQ(filter(nullptr, guide, automatic, -1, 0), kOk);
  // The full form computes 104 * 2400 >> 16 = 3 for that variance. Matching a given eps of 8 means
  // the automatic threshold was 4 and was used as a value, although errors come back through the
  // same int.
  ASSERT_EQ(filter(nullptr, guide, given, 8, 0), kOk);
  EXPECT_TRUE(same_pixels(automatic.plane(), given.plane()));
}

TEST(GuidedFilter, LeavesTheInputAloneWhenItFails) {
  Random random;
  const Pixels guide(kWidth, kHeight);
  fill_random(guide.plane(), random);
  for (const int shift : {0, 1}) {
    const Pixels input = guide;
    // Six box filters, and around them the fast form's four resamplings, each take an event.
    for (int event = 0; event < 6 + 4 * shift; ++event) {
      const FailingHeap failing(HeapRequests::kEvents, event, event);
      ASSERT_EQ(filter(nullptr, guide, input, -1, shift), kEventFailed) << event;
    }
    int result = 0;
    // Raises the memory until the filter succeeds, relying on kOk being 0. The comparison inside
    // also covers the failed events above, as they used the same `input`.
    for (int size = 512; (result = filter(TestMemory(size).get(), guide, input, -1, shift));
         size += 2048) {
      ASSERT_EQ(result, kOutOfMemory);
      ASSERT_TRUE(same_pixels(input.plane(), guide.plane()));
    }
  }
  for (const int shift : {-1, 0, 3}) {
    EXPECT_EQ(fastGuidedFilter(nullptr, nullptr, nullptr, 8, 8, 3, 1, shift), kUnsupported);
  }
  // Three rows shifted down by 2 leave none.
  EXPECT_EQ(fastGuidedFilter(nullptr, nullptr, nullptr, 8, 3, 3, 1, 2), kInvalidArgument);
  EXPECT_EQ(Image_Guide_Compute_a_b(nullptr, nullptr, nullptr, nullptr, nullptr, 8, 8, 8, 3, 1),
            kOutOfMemory);
}

TEST(GuidedFilter, ThresholdIsTheFifteenthPercentileOfTheMagnitudes) {
  struct Case {
    int zeros, rest, expected;
  };
  // Of 100 values, 15 zeros still let the others decide, while 16 give 0. Signs are ignored and
  // the result is coarse: -38 yields 40 and 37 yields 36. INT32_MIN has no positive counterpart in
  // 32 bits and yields an error code.
  for (const Case c : {Case{10, 40, 40},
                       {15, -38, 40},
                       {15, 37, 36},
                       {16, 40, 0},
                       {100, 0, 0},
                       {10, INT32_MIN, kOutOfMemory}}) {
    std::vector<int32_t> values(100, c.rest);
    std::fill_n(values.begin(), c.zeros, 0);
    EXPECT_EQ(Image_Guide_Abs_Thresh(TestMemory(1024).get(), values.data(), 100), c.expected);
  }
  EXPECT_EQ(Image_Guide_Abs_Thresh(nullptr, nullptr, -1), 0);
}

}  // namespace
}  // namespace velmora::test
