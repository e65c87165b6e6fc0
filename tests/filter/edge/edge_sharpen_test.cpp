/*
 * Checks edge sharpening in two variants, one steered by a quarter-size edge map and one by the
 * gradients at each pixel, together with the map and the reciprocal estimate they rely on.
 * Expected pixels come from Neighbourhood, which filters down the column and along the row and
 * blends the two by gradient. The remaining tests cover polling, cancelling, in-place calls and
 * failing memory or events.
 */
#include "filter/edge/edge_sharpen.h"

#include <cmath>

#ifdef __ARM_NEON
#include <arm_neon.h>
#endif

#include "filter/edge/edge_map.h"
#include "filter/edge/reciprocal_estimate.h"
#include "filter/window_sum.h"
#include "support/failing_heap.h"
#include "support/failing_threads.h"
#include "support/host.h"
#include "support/images.h"

namespace velmora::test {
namespace {

using Pixels = TestPlane<uint8_t>;

// Sides below 8, chunks of no rows, of two and of four, and widths of every remainder.
constexpr std::pair<int, int> kSizes[] = {{1, 1},   {7, 30},  {30, 7},  {9, 9},   {16, 12},
                                          {17, 40}, {42, 75}, {24, 44}, {99, 131}};
constexpr int kThreshold = 40;

// Noise, faint in places, so that both sides of a threshold occur.
Pixels patchy_noise(int width, int height) {
  // Every third patch of 70 by 20 pixels spans only 100 to 130, so no difference in it can exceed
  // the threshold of 40.
  Random random;
  Pixels plane(width, height, 3);
  paint(plane.plane(), [&](int x, int y) {
    return (x / 70 + y / 20) % 3 == 2 ? random.between(100, 130) : random.between(0, 255);
  });
  return plane;
}

Pixels edge_map_by_formula(const Pixels& src) {
  const Pixels reduced((src.width() + 3) / 4, (src.height() + 3) / 4);
  const int width = reduced.width(), height = reduced.height();
  BilinearTables tables(nullptr, src.width(), src.height(), 1, width, height, 1);
  ImageResize_BL(src.data(), src.width(), src.height(), src.pitch(), 1, reduced.data(), width,
                 height, 0, height, width, 0, tables.get());
  // The last row needs no test here: rows below end at height - 3 at the latest, so the 3 by 3
  // vote reaches no further than height - 2.
  const auto marked = [&](int x, int y) {
    if (x == 0 || y == 0 || x == width - 1) return false;
    return std::abs(reduced.at(x - 1, y) - reduced.at(x + 1, y)) > kThreshold ||
           std::abs(reduced.at(x, y - 1) - reduced.at(x, y + 1)) > kThreshold;
  };

  // An eighth of the height, rounded and then raised to an even number. A source of 75 rows gives
  // 19 map rows and bands of 2; the eighth band starts at 14 and takes what is left, up to row 16.
  const int band_rows = ((height + 4) / 8 + 1) & ~1;
  Pixels map(width, height);
  fill_plane(map.plane(), 0);
  for (int band = 0; band < 8; ++band) {
    const int top = std::max(band * band_rows, 1);
    const int end = std::min(band == 7 ? height : (band + 1) * band_rows, height - 2);
    // A band with fewer than two rows to work on stays empty. With bands of 2 the first one has
    // only row 1, so that row is never marked.
    for (int y = top; y < end && end - top >= 2; ++y) {
      for (int x = 1; x < width - 1; ++x) map.at(x, y) = sum_around(x, y, 1, marked) >= 5 ? 255 : 0;
    }
  }
  return map;
}

// Reads the source around one pixel, along the row when `across` is true and along the column
// otherwise. It refers to the plane without owning it, and on_border() must be false before any
// tap is read, since the taps reach 4 pixels out.
struct Neighbourhood {
  const Pixels& src;
  int x, y;

  bool on_border() const { return x < 4 || y < 4 || x >= src.width() - 4 || y >= src.height() - 4; }
  int at(bool across, int i) const { return across ? src.at(x + i, y) : src.at(x, y + i); }
  int gradient(bool across) const { return std::abs(at(across, -1) - at(across, 1)); }
  // The row's share of the blend in units of 1/16384. The added 1 prevents a division by zero and
  // keeps the weight below 16384: gradients of 0 down and 63 across give 63 * 16384 / 64 = 16128.
  int exact_weight() const {
    return gradient(true) * 16384 / (gradient(false) + gradient(true) + 1);
  }

  // The taps add up to 0, so a flat area gives no response. The result is clamped to the values at
  // the centre and at `bounds`, which prevents overshoot: a 100 among 90s has a response of 1060,
  // a gain of 185 adds 5, and the clamp brings 105 back to 100. The gain is 64 bits wide because
  // INT32_MAX times a response would overflow an int.
  int sharpened(int64_t gain, int rounding, int weight, std::initializer_list<int> bounds) const {
    const auto along = [&](bool across) {
      constexpr int kTaps[] = {106, -26, -18, -8, -1};
      int response = 0, low = src.at(x, y), high = low;
      for (int i = -4; i <= 4; ++i) response += kTaps[std::abs(i)] * at(across, i);
      for (const int i : bounds) {
        low = std::min(low, at(across, i));
        high = std::max(high, at(across, i));
      }
      return std::clamp<int64_t>(src.at(x, y) + ((response * gain + rounding) >> 15), low, high);
    };
    return (along(false) * (16384 - weight) + along(true) * weight) >> 14;
  }
};

int sharpen_by_map(void* memory, const Pixels& src, const Pixels& dst, Image* mask, float amount,
                   Progress* progress = nullptr) {
  return SharpenEdge_C1_S4_Edgemap(memory, src.data(), src.width(), src.height(), src.pitch(),
                                   dst.data(), dst.pitch(), mask, kThreshold, amount, progress);
}

int sharpen_by_gradient(const Pixels& src, const Pixels& dst, float amount,
                        Progress* progress = nullptr) {
  return SharpenEdge_C1_S4_Dst(src.data(), src.width(), src.height(), src.pitch(), dst.data(),
                               dst.pitch(), kThreshold, amount, progress);
}

// Turns the fixed-point estimate into a float by dividing it by 2 to the power kEstimateBits.
float estimate_of(int value) { return std::ldexp(reciprocal_estimate(value), -kEstimateBits); }

TEST(ReciprocalEstimate, IsThatOfArm) {
  // These are 511/512 and 341/1024, slightly below 1 and 1/3, so code using the estimate differs
  // from an exact division.
  EXPECT_EQ(estimate_of(1), 0.998046875f);
  EXPECT_EQ(estimate_of(3), 0.3330078125f);
#ifdef __ARM_NEON
  for (int value = 1; value <= kMaxEstimated; ++value) {
    ASSERT_EQ(estimate_of(value), vget_lane_f32(vrecpe_f32(vdup_n_f32(value)), 0)) << value;
  }
#endif
}

TEST(EdgeMap, IsTheMajorityOfStrongGradientsEvenWithoutThreads) {
  const FailingThreads failing;
  for (const auto& [width, height] : kSizes) {
    const Pixels src = patchy_noise(width, height);
    Plane<uint8_t> map;
    ASSERT_EQ(CalcEdgeMap(nullptr, src.data(), width, height, src.pitch(), 4, kThreshold, &map.data,
                          &map.width, &map.height, &map.pitch),
              kOk);
    EXPECT_EQ(map.pitch, (map.width + 3) & ~3);
    EXPECT_TRUE(same_pixels(map, edge_map_by_formula(src).plane()));
    // The map's pixels belong to the caller and go back to the same null handle they were
    // allocated with.
    MMemFree(nullptr, map.data);
  }
}

TEST(EdgeSharpen, TheMapVariantFollowsItsFormula) {
  Random random;
  const TestMemory memory(1 << 16);
  for (const auto& [width, height] : kSizes) {
    const Pixels src = patchy_noise(width, height), map = edge_map_by_formula(src);
    const Pixels mask(width, height, 5), dst(width, height, 1);
    // Reaches beyond 64 so that both the blend and the full effect occur.
    fill_random(mask.plane(), random, 0, 80);
    Image mask_image = grey_image(mask.plane());
    for (const bool masked : {false, true}) {
      ASSERT_EQ(sharpen_by_map(memory.get(), src, dst, masked ? &mask_image : nullptr, 0.3f), kOk);
      EXPECT_TRUE(follows(dst.plane(), [&](int x, int y) -> int {
        const Neighbourhood n{src, x, y};
        // One map pixel decides for a square of 4 by 4 source pixels.
        if (n.on_border() || !map.at(x / 4, y / 4)) return src.at(x, y);
        const int sharp = n.sharpened(185, 0, n.exact_weight(), {-1, 1});
        if (!masked || mask.at(x, y) > 64) return sharp;
        // Blends from the source at mask 0 to the sharpened value at 64. With 100, 110 and a mask
        // of 32 this is (-1280 + 28160 + 128) >> 8 = 105.
        return ((src.at(x, y) - sharp) * 4 * (64 - mask.at(x, y)) + 256 * sharp + 128) >> 8;
      }));
      EXPECT_TRUE(dst.padding_intact());
    }
  }
}

TEST(EdgeSharpen, TheGradientVariantFollowsItsFormulaInBodyAndTail) {
  for (const auto& [width, height] : kSizes) {
    const Pixels src = patchy_noise(width, height), dst(width, height, 1);
    // Columns before this one are done eight at a time from column 4, the others singly. A width
    // of 42 gives 36, which leaves columns 36 and 37 to the tail; up to a width of 16 there is no
    // body.
    const int body_end = width > 16 ? 4 + 8 * ((width - 17) / 8 + 1) : 4;
    // The last gain is far too large for an int and must saturate.
    for (const auto& gain : {std::pair{0.3f, 185}, {-0.1f, -61}, {1e30f, INT32_MAX}}) {
      ASSERT_EQ(sharpen_by_gradient(src, dst, gain.first), kOk);
      EXPECT_TRUE(follows(dst.plane(), [&](int x, int y) -> int {
        const Neighbourhood n{src, x, y};
        if (n.on_border()) return src.at(x, y);
        const int gv = n.gradient(false), gh = n.gradient(true);
        if (gv <= kThreshold && gh <= kThreshold) return src.at(x, y);
        // The tail divides exactly and cuts off the fraction, while the body uses the reciprocal
        // estimate and adds 16384, half of the 1 << 15 it divides by. A pixel may thus differ
        // between the two.
        if (x >= body_end) return n.sharpened(gain.second, 0, n.exact_weight(), {-4, -2, 2, 4});
        return n.sharpened(gain.second, 16384, 16384 * estimate_of(gv + gh + 1) * gh,
                           {-4, -2, 2, 4});
      }));
      EXPECT_TRUE(dst.padding_intact());
    }
  }
}

TEST(EdgeSharpen, PollsForEveryChunkAndReturnsAnyCancel) {
  const Pixels src = patchy_noise(20, 64), dst(20, 64);
  Poller by_map, by_gradient;
  EXPECT_EQ(sharpen_by_map(nullptr, src, dst, nullptr, 1, by_map.get()), kOk);
  EXPECT_EQ(sharpen_by_gradient(src, dst, 1, by_gradient.get()), kOk);
  // The map variant polls once more than the gradient variant. Both counts depend on how 64 rows
  // are split into chunks.
  EXPECT_EQ(by_map.polls(), 33);
  EXPECT_EQ(by_gradient.polls(), 32);

  const TestMemory memory(1 << 16);
  for (const int poll : {0, 1, 31}) {
    EXPECT_EQ(sharpen_by_map(memory.get(), src, dst, nullptr, 1, Poller(poll, poll).get()),
              kCancelled);
    EXPECT_EQ(sharpen_by_gradient(src, dst, 1, Poller(poll, poll).get()), kCancelled);
  }
}

TEST(EdgeSharpen, RefusesToWorkInPlaceAndWritesNothingWithoutMemory) {
  const Pixels src = patchy_noise(96, 96), dst(96, 96);
  EXPECT_EQ(sharpen_by_map(nullptr, src, src, nullptr, 1), kUnsupported);
  EXPECT_EQ(sharpen_by_gradient(src, src, 1), kUnsupported);
  {
    // Lives only in this block, so events work again for the loop below.
    const FailingHeap no_events(HeapRequests::kEvents);
    EXPECT_EQ(sharpen_by_map(TestMemory(1 << 16).get(), src, dst, nullptr, 1), kEventFailed);
    EXPECT_EQ(sharpen_by_gradient(src, dst, 1), kEventFailed);
  }
  int result = 0;
  // Offers more memory until the call succeeds, which ends the loop because kOk is 0. Each smaller
  // size must report the shortage before anything is written.
  for (int size = 512; (result = sharpen_by_map(TestMemory(size).get(), src, dst, nullptr, 1));
       size += 512) {
    ASSERT_EQ(result, kOutOfMemory);
    ASSERT_EQ(dst.at(0, 0), Pixels::kUnwritten);
  }
}

}  // namespace
}  // namespace velmora::test
