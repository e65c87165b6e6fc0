/*
 * Builds the gain table of the unsharp masks and applies it to rows of pixels. The table is
 * indexed by source minus smoothed pixel; an amplifier turns the half from the centre up into 256
 * bytes and notes whether the gains suit its vector loop. If so, that loop takes the whole vectors
 * of a row and a scalar loop the rest; otherwise the scalar loop does the entire row from the full
 * table, with the same arithmetic. An amplifier keeps a pointer to the table, which therefore has
 * to outlive it.
 */
#include "filter/sharpen/gain.h"

#include <cmath>

#include "filter/byte_lanes.h"
#include "platform/arithmetic.h"

using namespace velmora;

void compute_wei_amount(int32_t* table, int sigma, int amount, int limit) {
  const float s = static_cast<float>(sigma);
  const int64_t cap = int64_t{limit} * (1 << kGainBits);
  table[kGainCentre] = 0;
  for (int i = 1; i < 256; ++i) {
    // Sigma 0 makes the exponent minus infinity, so every difference but 0 gets the full amount;
    // starting at i = 1 avoids 0 times infinity. With sigma 6 and amount 150, a difference of 6
    // gives 0.5 + 150 * (1 - e^-0.5) = 59.5, cut to 59.
    const float exponent = static_cast<float>(-i * i) * (sigma ? 1.0f / (s * s + s * s) : INFINITY);
    int32_t gain = truncate_to_int(0.5 + (1.0 - std::exp(double{exponent})) * amount);
    // A limit of 10 makes the cap 1280. A gain of 256 at difference 20 would change the pixel by
    // 40 levels, so it drops to 1280 / 20 = 64, which changes it by 10.
    if (limit != 0 && int64_t{gain} * i > cap) {
      gain = truncate_to_int(static_cast<float>(cap) / static_cast<float>(i) + 0.5f);
    }
    // Differences end at 255 either way, so entry 0 of the table is not written.
    table[kGainCentre + i] = table[kGainCentre - i] = gain;
  }
}

void compute_wei_amount_detail(int32_t* table, int sigma, int amount, int /*unused*/, int limit) {
  compute_wei_amount(table, sigma, amount, limit);
}

namespace velmora {
namespace {

using ByteTable = std::array<uint8_t, 256>;

// Fills the table with entry(gain, gain x difference) for each size of difference. The vector loops
// serve the gains for which it returns true: none is negative or changes a pixel by 128 or more,
// and every entry is a byte. That holds for all that the enhancement uses.
template <class Entry>
bool narrow_gains(const int32_t* gain, ByteTable& table, Entry entry) {
  // Being unsigned, a negative gain becomes a huge factor, and a change of 128 levels is a product
  // of 2^14, so one shift tests both. A factor below 2^14 cannot wrap when multiplied by 255, and
  // a larger one is caught by itself. Gains below the centre are not looked at: the table has to
  // be symmetric.
  uint32_t excess = 0;
  for (uint32_t size = 0; size < table.size(); ++size) {
    const uint32_t factor = gain[size], product = factor * size, value = entry(factor, product);
    table[size] = static_cast<uint8_t>(value);
    excess |= (factor | product) >> (kGainBits + 7) | value >> 8;
  }
  return excess == 0;
}

// In 64 bits, because gains too large for the vector loops come through here too.
int64_t amplified(int difference, const int32_t* gain) {
  return int64_t{difference} * gain[difference];
}

// Amplifies kCount vectors at a time from column x on, and returns the first column left over.
template <size_t kCount>
int amplify_vectors(const uint8_t* __restrict source, uint8_t* __restrict result, int x, int width,
                    const ByteTable& rise_and_fall) {
  const ByteLanes d;
  while (x + int{kCount} * kByteLanes <= width) {
    ByteVectors<kCount> sizes;
    for (int i = 0, at = x; i < int{kCount}; ++i, at += kByteLanes) {
      sizes[i] = absolute_difference(hn::LoadU(d, source + at), hn::LoadU(d, result + at));
    }
    for (const ByteVector both : look_up(rise_and_fall.data(), sizes)) {
      const ByteVector pixel = hn::LoadU(d, source + x), smooth = hn::LoadU(d, result + x);
      // Averaging with 0 halves and rounds up, which recovers the fall. A product of 300 is stored
      // as 2 + 3 = 5, giving fall 3 and rise 2; 256 is stored as 4, giving 2 and 2.
      const ByteVector fall = hn::AverageRound(both, hn::Zero(d)), rise = both - fall;
      // The difference saturates to 0 where the pixel is at least as bright as the smooth one.
      // Equal pixels have a rise of 0.
      const auto brighter = hn::SaturatedSub(smooth, pixel) == hn::Zero(d);
      hn::StoreU(
          hn::IfThenElse(brighter, hn::SaturatedAdd(pixel, rise), hn::SaturatedSub(pixel, fall)), d,
          result + x);
      x += kByteLanes;
    }
  }
  return x;
}

}  // namespace

// The shift floors, so a pixel falls by its rise or by one more: their sum tells both.
DetailAmplifier::DetailAmplifier(const int32_t* gain) : gain_(gain) {
  // The largest product allowed, 16383, gives 127 + 128 = 255, which still fits the byte.
  narrow_ = narrow_gains(gain, rise_and_fall_, [](uint32_t, uint32_t product) {
    return (product >> kGainBits) + ((product + (1 << kGainBits) - 1) >> kGainBits);
  });
}

void DetailAmplifier::amplify(const uint8_t* source, uint8_t* result, int width) const {
  int x = 0;
  if (narrow_) {
    x = amplify_vectors<2>(source, result, x, width, rise_and_fall_);
    // The pairs leave at most one whole vector for this call.
    x = amplify_vectors<1>(source, result, x, width, rise_and_fall_);
  }
  for (; x < width; ++x) {
    const int pixel = source[x];
    result[x] = saturate<uint8_t>(pixel + (amplified(pixel - result[x], gain_) >> kGainBits));
  }
}

TwoDetailAmplifier::TwoDetailAmplifier(const int32_t* gain) : gain_(gain) {
  narrow_ = narrow_gains(gain, byte_gain_, [](uint32_t factor, uint32_t) { return factor; });
}

void TwoDetailAmplifier::amplify(const uint8_t* __restrict source, const uint8_t* __restrict second,
                                 uint8_t* __restrict result, int width) const {
  const ByteLanes d;
  int x = 0;
  for (; narrow_ && x + kByteLanes <= width; x += kByteLanes) {
    const ByteVector pixels = hn::LoadU(d, source + x);
    const ByteVector a = hn::LoadU(d, result + x), b = hn::LoadU(d, second + x);
    const ByteVectors<2> gain_of = look_up<2>(
        byte_gain_.data(), {absolute_difference(pixels, a), absolute_difference(pixels, b)});
    const auto sharpened = [&](auto widen) {
      const auto pixel = widen(pixels);
      // With narrow gains each product lies within 16383 of 0, so two of them add up to 32766 at
      // most and fit 16 bits.
      const auto sum =
          (pixel - widen(a)) * widen(gain_of[0]) + (pixel - widen(b)) * widen(gain_of[1]);
      // The extra bit of shift takes the mean. Pixel 100 against 90 and 96 with gain 64 gives (640
      // + 256) >> 8 = 3, so 103.
      return pixel + hn::ShiftRight<kGainBits + 1>(sum);
    };
    const hn::Half<ByteLanes> half;
    const hn::Repartition<int16_t, ByteLanes> wide;
    const auto lower = [&](ByteVector v) { return hn::PromoteTo(wide, hn::LowerHalf(half, v)); };
    const auto upper = [&](ByteVector v) { return hn::PromoteTo(wide, hn::UpperHalf(half, v)); };
    hn::StoreU(hn::DemoteTo(half, sharpened(lower)), half, result + x);
    hn::StoreU(hn::DemoteTo(half, sharpened(upper)), half, result + x + kByteLanes / 2);
  }
  for (; x < width; ++x) {
    const int pixel = source[x];
    const int64_t sum = amplified(pixel - result[x], gain_) + amplified(pixel - second[x], gain_);
    result[x] = saturate<uint8_t>(pixel + (sum >> (kGainBits + 1)));
  }
}

}  // namespace velmora
