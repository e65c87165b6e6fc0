// The shape of a factor's learned filters: their taps, their classes, and their table's layout.
// The library and the trainer both go by it.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

namespace velmora {

struct TapOffset {
  int dx;
  int dy;
};

inline constexpr std::array<TapOffset, 9> kSquareTaps{
    {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {0, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}}};

// clang-format off
inline constexpr std::array<TapOffset, 13> kDiamondTaps{{
                       {0, -2},
             {-1, -1}, {0, -1}, {1, -1},
    {-2, 0}, {-1,  0}, {0,  0}, {1,  0}, {2, 0},
             {-1,  1}, {0,  1}, {1,  1},
                       {0,  2}}};
// clang-format on

template <int kFactor>
struct FilterBank {
  static constexpr auto kOffsets = [] {
    if constexpr (kFactor == 2) {
      return kSquareTaps;
    } else {
      return kDiamondTaps;
    }
  }();
  static constexpr int kTaps = kOffsets.size();
  static constexpr int kCentreTap = kTaps / 2;
  static constexpr int kClasses = 1 << (kTaps - 1);
  static constexpr int kFractionBits = kFactor == 2 ? 14 : 13;

  // Only the 2x table has entries for the seed itself, and they are not applied.
  static constexpr int kPositions = kFactor == 2 ? 4 : kFactor * kFactor - 1;
  static constexpr int kClassEntries = kPositions * kTaps;
  static constexpr int kEntries = kClasses * kClassEntries;

  using Taps = std::array<int, kTaps>;

  // Where a class keeps the weight of `tap` for pixel (x, y) of the cell. The entries run tap by
  // tap: for the whole cell at 2x, and for one row of it after the other at 3x and 4x.
  static constexpr int entry(int tap, int x, int y) {
    if (kFactor == 2) return 4 * tap + 2 * y + x;
    if (y == 0) return (kFactor - 1) * tap + x - 1;
    return (kFactor * y - 1) * kTaps + kFactor * tap + x;
  }

  // The taps around `centre`, in an image whose samples lie `dx` and `dy` bytes apart.
  static Taps read_taps(const uint8_t* centre, std::ptrdiff_t dx, std::ptrdiff_t dy) {
    Taps taps;
    for (int k = 0; k < kTaps; ++k) taps[k] = centre[kOffsets[k].dy * dy + kOffsets[k].dx * dx];
    return taps;
  }

  // A bit for each tap above the mean. A pattern and its negative share a class.
  static int classify(const Taps& taps) {
    constexpr int kReciprocal = kFactor == 2 ? 7282 : 5041;  // of the tap count, in Q16
    int sum = 0;
    for (const int tap : taps) sum += tap;
    const int mean = sum * kReciprocal >> 16;
    int code = 0;
    for (int k = 0; k < kTaps; ++k) code |= (taps[k] > mean) << k;
    return std::min(code, 2 * kClasses - 1 - code);
  }
};

}  // namespace velmora
