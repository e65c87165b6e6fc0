// The bilinear sample at a position in 16.16 fixed point.
#pragma once

#include <cstdint>

namespace velmora {

// The value at fractions fx and fy (0..65535) between four neighbours. Five bits of each row's
// fraction are kept, so that the sum fits a word.
constexpr uint8_t bilinear_sample(int upper_left, int upper_right, int lower_left, int lower_right,
                                  int fx, int fy) {
  const auto blend = [](int first, int second, int share) {
    return (first << 16) + (second - first) * share;
  };
  const int upper = blend(upper_left, upper_right, fx) >> 11;
  const int lower = blend(lower_left, lower_right, fx) >> 11;
  return static_cast<uint8_t>((blend(upper, lower, fy) + (1 << 20)) >> 21);
}

}  // namespace velmora
