// Sums of products over a tracking window, with the same result whatever the vectors' width.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <numeric>

#include "kpr/core/types.h"
#include "platform/arithmetic.h"
#include "platform/simd.h"

namespace velmora {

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

// Sums kCount quantities over a window, exactly but for the first `rounded` columns.
// products(d, x, y) returns a vector of each for the pixels from (x, y) on. It may be asked for a
// pixel twice, but never for one outside the window.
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

}  // namespace velmora
