// Vectors of bytes, and looking them up in a table of 256 without gathers.
#pragma once

#include <array>
#include <cstdint>

#include "platform/simd.h"

namespace velmora {

using ByteLanes = hn::ScalableTag<uint8_t>;
using ByteVector = hn::Vec<ByteLanes>;

inline constexpr int kByteLanes = hn::MaxLanes(ByteLanes{});

template <size_t kCount>
using ByteVectors = std::array<ByteVector, kCount>;

// A shuffle serves a piece of 16 entries. The indices are differences between nearby pixels and so
// mostly small: the pieces are visited in pairs, only as far as the largest index reaches. Several
// vectors share that test, which is hard to predict and on ARM drains the vector pipeline.
template <size_t kCount>
HWY_INLINE ByteVectors<kCount> look_up(const uint8_t* table, const ByteVectors<kCount>& indices) {
  const ByteLanes d;
  const hn::RebindToSigned<ByteLanes> di;
  const auto piece_of = [&](ByteVector index) { return hn::BitCast(di, hn::ShiftRight<4>(index)); };
  ByteVectors<kCount> values;
  auto piece = hn::Zero(di);
  const auto visit = [&](bool first) {
    const ByteVector entries = hn::LoadDup128(d, table);
    for (size_t i = 0; i < kCount; ++i) {
      const ByteVector entry = hn::TableLookupBytes(entries, indices[i] & hn::Set(d, 15));
      values[i] = first ? entry
                        : hn::IfThenElse(hn::RebindMask(d, piece_of(indices[i]) == piece), entry,
                                         values[i]);
    }
    table += 16;
    piece += hn::Set(di, 1);
  };

  ByteVector largest = indices[0];
  for (const ByteVector& index : indices) largest = hn::Max(largest, index);
  visit(true);
  visit(false);
  while (!hn::AllTrue(di, piece > piece_of(largest))) {
    visit(false);
    visit(false);
  }
  return values;
}

}  // namespace velmora
