// A tracking window: where it lies, how it is sampled, and how products over it are summed. The
// reference's caches line up with a frame's samples because both sides use these rules.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <numeric>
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

template <class D, class T>
HWY_INLINE hn::Vec<D> load_widened(D d, const T* values) {
  return hn::PromoteTo(d, hn::LoadU(hn::Rebind<T, D>(), values));
}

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

// The columns of a window that are summed in single precision: the whole groups of eight.
inline int rounded_columns(ivx::Size window, bool integer_window) {
  return integer_window ? 0 : round_down(window.width, 8);
}

// Calls step(0) .. step(kCount - 1), unrolled so early that the sums they index stay in registers.
template <int kCount, class Step>
HWY_INLINE void for_each_sum(Step step) {
  if constexpr (kCount > 1) for_each_sum<kCount - 1>(step);
  step(kCount - 1);
}

// The sums over whole vectors of columns, in single precision. Each is made of four, one for each
// column modulo 4, in a fixed order: the total does not depend on the vectors' width.
template <int kCount, class D, class Products>
HWY_INLINE std::array<float, kCount> rounded_sums(D d, ivx::Size part, Products products) {
  const hn::FixedTag<float, 4> quad;
  std::array<decltype(hn::Zero(quad)), kCount> sums;
  for_each_sum<kCount>([&](int i) { sums[i] = hn::Zero(quad); });
  for (int y = 0; y < part.height; ++y) {
    for (int x = 0; x < part.width; x += hn::Lanes(d)) {
      const auto values = products(d, x, y);
      for_each_sum<kCount>([&](int i) {
        const auto terms = hn::ConvertTo(hn::RebindToFloat<D>(), values[i]);
        if constexpr (hn::MaxLanes(D()) == 8) {
          sums[i] = sums[i] + hn::LowerHalf(quad, terms) + hn::UpperHalf(quad, terms);
        } else {
          sums[i] = sums[i] + terms;
        }
      });
    }
  }
  std::array<float, kCount> totals;
  for_each_sum<kCount>([&](int i) {
    std::array<float, 4> s;
    hn::StoreU(sums[i], quad, s.data());
    totals[i] = s[0] + s[1] + s[2] + s[3];
  });
  return totals;
}

// The exact sums over the columns from `first` on, of a window at least one vector wide.
template <int kCount, class D, class Products>
HWY_INLINE std::array<int64_t, kCount> exact_sums(D d, ivx::Size window, int first,
                                                  Products products) {
  constexpr int kLanes = hn::MaxLanes(D());
  constexpr int kRowsIn32Bits = 64;  // a product is at most 8160 * 4080
  std::array<int64_t, kCount> totals{};
  for (int next = first; next < window.width; next += kLanes) {
    const int x = std::min(next, window.width - kLanes);
    for (int top = 0; top < window.height; top += kRowsIn32Bits) {
      std::array<hn::Vec<D>, kCount> sums;
      for_each_sum<kCount>([&](int i) { sums[i] = hn::Zero(d); });
      for (int y = top; y < std::min(top + kRowsIn32Bits, window.height); ++y) {
        const auto values = products(d, x, y);
        for_each_sum<kCount>([&](int i) { sums[i] = sums[i] + values[i]; });
      }
      for_each_sum<kCount>([&](int i) {
        std::array<int32_t, kLanes> columns;
        hn::StoreU(hn::IfThenZeroElse(hn::FirstN(d, next - x), sums[i]), d, columns.data());
        totals[i] = std::accumulate(columns.begin(), columns.end(), totals[i]);
      });
    }
  }
  return totals;
}

// Sums kCount quantities over a window, exactly but for the first `rounded` columns. products(d, x,
// y) returns a vector of each for the pixels from (x, y) on. It may be asked for a pixel twice, but
// never for one outside the window.
template <int kCount, class Products>
HWY_FLATTEN std::array<float, kCount> sum_over_window(ivx::Size window, int rounded,
                                                      Products products) {
  const hn::CappedTag<int32_t, 8> d;
  auto totals = rounded_sums<kCount>(d, {rounded, window.height}, products);
  const auto exact =
      window.width >= static_cast<int>(hn::Lanes(d))
          ? exact_sums<kCount>(d, window, rounded, products)
          : exact_sums<kCount>(hn::CappedTag<int32_t, 1>(), window, rounded, products);
  for (int i = 0; i < kCount; ++i) totals[i] += static_cast<float>(exact[i]);
  return totals;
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
