// The entries of the bilinear resizers' tables, one for each destination column or row: a source
// index in bits 0..15, and above them how far the position lies beyond that pixel.
#pragma once

#include <cstdint>

namespace velmora {

inline constexpr int kFractionBits = 7;
inline constexpr int kWholePixel = 1 << kFractionBits;  // as a fraction

inline constexpr int kEntryIndexBits = 16;
inline constexpr int kMaxTableSourceSide = 1 << kEntryIndexBits;

// How far a position that is not negative lies beyond its pixel: 0..128.
inline int fraction_of(float position) {
  return static_cast<int>((position - static_cast<int>(position)) * kWholePixel + 0.5f);
}

constexpr int table_entry(int index, int fraction) { return index | fraction << kEntryIndexBits; }

// For a position inside the source.
inline int table_entry(float position) {
  return table_entry(static_cast<int>(position), fraction_of(position));
}

constexpr int entry_index(int entry) { return entry & (kMaxTableSourceSide - 1); }
constexpr int entry_fraction(int entry) { return entry >> kEntryIndexBits; }

}  // namespace velmora
