// The small integer moves of pixel code.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>

namespace velmora {

// For values that are not negative.
constexpr int divide_up(int value, int divisor) { return (value + divisor - 1) / divisor; }
constexpr int round_up(int value, int multiple) { return divide_up(value, multiple) * multiple; }
constexpr int round_down(int value, int multiple) { return value / multiple * multiple; }

// Mirrors an index into a run of `length` samples, without repeating the end ones: -1 gives 1. One
// that a single reflection cannot bring inside gives 0.
constexpr int reflected(int index, int length) {
  const int last = length - 1, magnitude = index < 0 ? -index : index;
  return magnitude <= last ? magnitude : std::max(2 * last - magnitude, 0);
}

// The value of T nearest to `value`, computed in the argument's width so that loops stay narrow.
template <class T, class Wide>
constexpr T saturate(Wide value) {
  return static_cast<T>(
      std::clamp<Wide>(value, std::numeric_limits<T>::min(), std::numeric_limits<T>::max()));
}

// Truncates toward zero as ARM's conversion does: out of range saturates, and NaN gives 0.
template <class Float>
constexpr int32_t truncate_to_int(Float value) {
  constexpr Float kLimit = 2147483648.0;
  if (value >= kLimit) return std::numeric_limits<int32_t>::max();
  if (value > -kLimit) return static_cast<int32_t>(value);
  return value < 0 ? std::numeric_limits<int32_t>::min() : 0;
}

// Rounds halves away from zero, in the argument's precision.
template <class Float>
constexpr int32_t round_to_int(Float value) {
  return truncate_to_int(value + (value < 0 ? Float{-0.5} : Float{0.5}));
}

}  // namespace velmora
