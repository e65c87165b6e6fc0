// The arithmetic that the guided filters share. All of them end in b + a * pixel, with a in Q20.
#pragma once

#include <algorithm>
#include <cstdint>

#include "filter/box/box_filter.h"
#include "platform/arithmetic.h"
#include "platform/plane.h"

namespace velmora {

inline constexpr int kCoefficientBits = 20;
inline constexpr float kUnitGain = 1 << kCoefficientBits;

// The quotient in Q20, truncated. Without a denominator the guide is flat, and has no say.
inline int32_t gain_of(float numerator, float denominator) {
  return denominator == 0 ? 0 : truncate_to_int(numerator / denominator * kUnitGain);
}

// The product of any number of pixels, in 32 bits.
inline constexpr auto kProduct = [](auto... pixels) { return (1 * ... * pixels); };

// Sets every element of `output` to formula(the same element of each input). It may be an input.
template <class T, class Formula, class... Inputs>
void compute_plane(Plane<T> output, Formula formula, Plane<Inputs>... inputs) {
  const auto compute_row = [&](T* out, const Inputs*... in) {
    for (int x = 0; x < output.width; ++x) out[x] = formula(in[x]...);
  };
  for (int y = 0; y < output.height; ++y) compute_row(output.row(y), inputs.row(y)...);
}

// The square window of a guided filter. What these filters call a radius is the window's side. An
// even one counts as the next odd one for sums and means, but not for the statistics from sums.
class GuideWindow {
 public:
  // The side is at least 1.
  GuideWindow(void* memory, int side)
      : memory_(memory),
        radius_(side >> 1),
        area_(static_cast<uint32_t>(side) * side),
        per_area_((1 << kScaleBits) / side / side),
        per_area_squared_(per_area_ / side / side) {}

  [[nodiscard]] int sums(Plane<const int32_t> input, Plane<int32_t> output) const {
    return filter(input, output, false);
  }
  [[nodiscard]] int means(Plane<const int32_t> input, Plane<int32_t> output) const {
    return filter(input, output, true);
  }

  // Statistics of 8-bit samples from their window sums, in 32-bit products.
  int32_t mean(uint32_t sum) const { return static_cast<int32_t>(sum * per_area_) >> kScaleBits; }
  int32_t covariance(uint32_t sum_x, uint32_t sum_y, uint32_t sum_xy) const {
    return static_cast<int32_t>(per_area_squared_ * (area_ * sum_xy - sum_x * sum_y)) >> kScaleBits;
  }

 private:
  static constexpr int kScaleBits = 16;

  int filter(Plane<const int32_t> input, Plane<int32_t> output, bool take_mean) const {
    return Box_Filter_NS32I(memory_, input.data, input.width, input.height, input.pitch,
                            output.data, output.pitch, radius_, take_mean);
  }

  void* memory_;
  int radius_;
  uint32_t area_;
  uint32_t per_area_;
  uint32_t per_area_squared_;
};

}  // namespace velmora
