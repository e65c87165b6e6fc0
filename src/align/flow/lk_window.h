// A tracking window: where it lies and how it is sampled. The reference's caches line up with a
// frame's samples because both sides use these rules.
#pragma once

#include <cmath>
#include <cstdint>
#include <optional>

#include "kpr/core/types.h"
#include "platform/arithmetic.h"
#include "platform/plane.h"
#include "platform/prefetch.h"
#include "platform/simd.h"

namespace velmora {

// The tracker variant that cuts the reference's windows at whole pixels. Any other interpolates.
inline constexpr int kIntegerWindowVariant = 2;

inline constexpr int kWeightBits = 14;
inline constexpr int kIntensityBits = 5;  // windows hold 32nds of a grey level
inline constexpr float kSumScale = 0x1p-20f;

// From level 0's coordinates to those of a level.
inline float level_scale(int level) { return std::ldexp(1.0f, -level); }

// From a window's top left corner to its point.
inline ivx::Point2f half_window(ivx::Size window, bool integer_window) {
  if (integer_window) return {(window.width - 1) * 0.5f, (window.height - 1) * 0.5f};
  return ivx::Point((window.width - 1) >> 1, (window.height - 1) >> 1);
}

// The pixel that holds a window's corner, unless the window reaches beyond a level's border, which
// is one window wide.
inline std::optional<ivx::Point> window_origin(ivx::Point2f corner, ivx::Size window,
                                               ivx::Size level) {
  const bool inside = corner.x >= -window.width && corner.x < level.width &&
                      corner.y >= -window.height && corner.y < level.height;
  if (!inside) return std::nullopt;
  return ivx::Point(cvFloor(corner.x), cvFloor(corner.y));
}

// The window at `origin`, which may lie in the image's border; a pixel is kChannels values of T.
template <class T, int kChannels = 1>
Plane<T> window_at(const ivx::Mat& image, ivx::Point origin, ivx::Size window) {
  const Plane<T> whole{reinterpret_cast<T*>(image.data), 0, 0,
                       static_cast<int>(image.step[0] / sizeof(T))};
  return whole.crop({kChannels * origin.x, origin.y, kChannels * (origin.x + window.width),
                     origin.y + window.height});
}

// Asks for the pixels that the window at `origin` is sampled from, and for its two cache entries.
// Windows lie far apart, so this is done for the next point while one is worked on.
HWY_INLINE void prefetch_window(const ivx::Mat& image, std::optional<ivx::Point> origin,
                                ivx::Size window, const ivx::Mat& intensities,
                                const ivx::Mat& gradients) {
  if (!origin) return;
  prefetch(window_at<const uint8_t>(image, *origin, window + ivx::Size(1, 1)));
  for (const ivx::Mat* entry : {&intensities, &gradients}) {
    if (entry->isContinuous()) {
      prefetch({entry->data, entry->rows * static_cast<int>(entry->step[0]), 1});
    }
  }
}

// Bilinear weights that add up to 2^14; by default those of a whole pixel.
struct Weights {
  int32_t here = 1 << kWeightBits;
  int32_t right = 0;
  int32_t below = 0;
  int32_t below_right = 0;

  static Weights at(ivx::Point2f fraction) {
    constexpr float kOne = 1 << kWeightBits;
    Weights weights;
    weights.here = round_to_int((1 - fraction.x) * kOne * (1 - fraction.y));
    weights.right = round_to_int(fraction.x * kOne * (1 - fraction.y));
    weights.below = round_to_int((1 - fraction.x) * kOne * fraction.y);
    weights.below_right = (1 << kWeightBits) - weights.here - weights.right - weights.below;
    return weights;
  }

  // Weighs load(0, 0) .. load(1, 1), and drops kShift bits with rounding.
  template <int kShift, class D, class Load>
  HWY_INLINE hn::Vec<D> blend(D d, Load load) const {
    const auto sum = load(0, 0) * hn::Set(d, here) + load(1, 0) * hn::Set(d, right) +
                     load(0, 1) * hn::Set(d, below) + load(1, 1) * hn::Set(d, below_right);
    return hn::ShiftRight<kShift>(sum + hn::Set(d, 1 << (kShift - 1)));
  }
};

// The intensities of a window from (x, y) on, in 32-bit lanes.
template <class D>
HWY_INLINE hn::Vec<D> sample_intensities(D d, Plane<const uint8_t> pixels, const Weights& weights,
                                         int x, int y) {
  return weights.blend<kWeightBits - kIntensityBits>(
      d, [&](int dx, int dy) { return load_widened(d, pixels.row(y + dy) + x + dx); });
}

// Ix (0) or Iy (1) of the pairs from (x, y) on, in 32-bit lanes.
template <int kAxis, class D>
HWY_INLINE hn::Vec<D> load_derivatives(D d, Plane<const int16_t> pairs, int x, int y) {
  const auto both = hn::BitCast(d, hn::LoadU(hn::Repartition<int16_t, D>(), pairs.row(y) + 2 * x));
  return hn::ShiftRight<16>(kAxis == 0 ? hn::ShiftLeft<16>(both) : both);
}

// The sums of Ix * Ix, Ix * Iy and Iy * Iy over a window.
struct GradientMatrix {
  float a11;
  float a12;
  float a22;

  static GradientMatrix load(const ivx::Mat& entry, float scale = 1) {
    return {entry.at<float>(0, 0) * scale, entry.at<float>(0, 1) * scale,
            entry.at<float>(1, 1) * scale};
  }

  void store(ivx::Mat& entry) const {
    entry.at<float>(0, 0) = a11;
    entry.at<float>(0, 1) = entry.at<float>(1, 0) = a12;
    entry.at<float>(1, 1) = a22;
  }

  float determinant() const { return a22 * a11 - a12 * a12; }

  double twice_min_eigenvalue() const {
    const float radicand = (a11 - a22) * (a11 - a22) + 4 * (a12 * a12);
    return static_cast<double>(a11 + a22) - std::sqrt(static_cast<double>(radicand));
  }
};

}  // namespace velmora
