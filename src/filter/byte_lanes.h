// Vectors of bytes, and looking them up in a table of 256 without gathers.
#pragma once

#include <cstdint>

#include "platform/simd.h"

namespace velmora {

using ByteLanes = hn::ScalableTag<uint8_t>;
using ByteVector = hn::Vec<ByteLanes>;

inline constexpr int kByteLanes = hn::MaxLanes(ByteLanes{});

HWY_INLINE ByteVector absolute_difference(ByteVector a, ByteVector b) {
  return hn::SaturatedSub(a, b) | hn::SaturatedSub(b, a);
}

// A shuffle serves a piece of 16 entries. The indices are differences between nearby pixels and so
// mostly small: the pieces are visited in pairs, only as far as the largest index reaches.
HWY_INLINE ByteVector look_up(const uint8_t* table, ByteVector index) {
  const ByteLanes d;
  const hn::RebindToSigned<ByteLanes> di;
  const ByteVector entry = index & hn::Set(d, 15);
  const auto piece = hn::BitCast(di, hn::ShiftRight<4>(index));
  const auto from = [&](int i) {
    return hn::TableLookupBytes(hn::LoadDup128(d, table + 16 * i), entry);
  };
  const auto beyond = [&](int i) { return hn::RebindMask(d, piece > hn::Set(di, i)); };

  ByteVector value = hn::IfThenElse(beyond(0), from(1), from(0));
  for (int i = 1; !hn::AllFalse(d, beyond(i)); i += 2) {
    value = hn::IfThenElse(beyond(i), from(i + 1), value);
    value = hn::IfThenElse(beyond(i + 1), from(i + 2), value);
  }
  return value;
}

}  // namespace velmora
