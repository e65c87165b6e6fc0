// The binomial weights that the Gaussian blurs and reductions share.
#pragma once

#include <cstdint>

namespace velmora {

// The sum of tap(0) .. tap(kTaps - 1), weighted 1 2 1 or 1 4 6 4 1. A pass each way over 8-bit
// samples reaches 255 * 256 at most, which leaves room in 16 bits for the rounding.
template <int kTaps, class Tap>
constexpr uint16_t binomial(Tap tap) {
  static_assert(kTaps == 3 || kTaps == 5);
  if constexpr (kTaps == 3) {
    return tap(0) + tap(2) + 2 * tap(1);
  } else {
    return tap(0) + tap(4) + 4 * (tap(1) + tap(3)) + 6 * tap(2);
  }
}

}  // namespace velmora
