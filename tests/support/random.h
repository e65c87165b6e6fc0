// Random numbers that are the same on every platform.
#pragma once

#include <cstdint>

namespace velmora::test {

// Mixes the bits of a word, so that neighbouring values give unrelated ones.
constexpr uint32_t scramble(uint32_t value) {
  value = (value ^ (value >> 16)) * 0x7FEB352Du;
  value = (value ^ (value >> 15)) * 0x846CA68Bu;
  return value ^ (value >> 16);
}

class Random {
 public:
  explicit Random(uint32_t seed = 1) : counter_(scramble(seed)) {}

  uint32_t bits() { return scramble(counter_ += 0x9E3779B9u); }

  // Both ends are included.
  int between(int low, int high) {
    return static_cast<int>(low + bits() % (int64_t{high} - low + 1));
  }

  double uniform(double low, double high) { return low + (high - low) * bits() / 4294967296.0; }

  // Close to normal, with mean 0 and deviation 1: the sum of four uniform bytes.
  double normal() {
    const uint32_t word = bits();
    const int sum = (word & 255) + (word >> 8 & 255) + (word >> 16 & 255) + (word >> 24);
    return (sum - 510) / 147.8;
  }

 private:
  uint32_t counter_;
};

}  // namespace velmora::test
