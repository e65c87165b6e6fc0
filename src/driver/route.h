// Which way a call takes, by its output's size and its zoom ratio.
#pragma once

#include <cmath>
#include <optional>

#include "driver/zoom_window.h"
#include "platform/arithmetic.h"

namespace velmora {

inline constexpr int kMaxNormalOutputArea = 23068672;
inline constexpr float kMaxDistortion = 0.15f;

// The core writes an image of width x height. At a factor of 1 that is the output; at 2, 3 or 4 it
// is an intermediate, which the learned upscaler enlarges by about that factor.
struct Route {
  int factor;
  int width;
  int height;

  bool operator==(const Route&) const = default;
};

// The factor that leaves the core a ratio closest to 2, the smaller one on a tie.
inline int upscale_factor(float ratio) {
  const auto miss = [&](int factor) { return std::abs(ratio / static_cast<float>(factor) - 2.0f); };
  int best = 2;
  for (const int factor : {3, 4}) {
    if (miss(factor) < miss(best)) best = factor;
  }
  return best;
}

// Nothing for a zoom that is not served.
inline std::optional<Route> choose_route(const ZoomWindow& window, int width, int height) {
  constexpr float kMaxDirectRatio = 3.8f;
  constexpr float kMaxDirectRatioOfLargeOutput = 1.5f;
  constexpr float kMaxRatio = 16.5f;
  const float ratio = window.ratio(width);

  if (width * height > kMaxNormalOutputArea) {
    if (ratio <= kMaxDirectRatioOfLargeOutput) return Route{1, width, height};
    return Route{2, 4 * ((width + 3) / 8), 4 * ((height + 3) / 8)};
  }
  if (window.distortion(width, height) > kMaxDistortion || ratio > kMaxRatio) return std::nullopt;
  if (ratio <= kMaxDirectRatio) return Route{1, width, height};
  const int factor = upscale_factor(ratio);
  return Route{factor, round_up(width / factor, 4), round_up(height / factor, 4)};
}

// Whether the core can show the window in an image of this size.
inline bool core_serves(const ZoomWindow& window, int width, int height) {
  constexpr float kMaxUncroppedDistortion = 0.1f;
  return window.distortion(width, height) <=
         (window.cropped ? kMaxDistortion : kMaxUncroppedDistortion);
}

}  // namespace velmora
