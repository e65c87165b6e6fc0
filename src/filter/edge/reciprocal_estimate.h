// The reciprocal estimate of ARMv7's vector unit (VRECPE), so that every processor gives its bytes.
#pragma once

#include <bit>
#include <cstdint>

namespace velmora {

inline constexpr int kEstimateBits = 17;
inline constexpr int kMaxEstimated = 511;

// The estimate of 1 / value, exact in Q17, for 1..511. It is the reciprocal, rounded to nine bits,
// of the middle of the interval that the value's nine leading bits stand for.
constexpr int reciprocal_estimate(uint32_t value) {
  const int shift = 9 - std::bit_width(value);
  const int middle = 2 * (value << shift) + 1;
  return ((1 << 19) / middle + 1) / 2 << shift;
}

}  // namespace velmora
