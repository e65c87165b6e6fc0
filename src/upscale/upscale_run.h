// What the luma passes of one whole-factor enlargement share.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>

#include "platform/plane.h"

namespace velmora {

// Of `source_length` seeds along a side, those that a destination of `destination_length` holds.
constexpr int seeds_that_fit(int source_length, int destination_length, int factor) {
  return std::min(source_length, (destination_length - 1) / factor + 1);
}

// Source pixel (x, y) is copied to its seed, destination pixel (factor x, factor y). The seed is
// the top-left corner of the pixel's cell of factor x factor destination pixels.
struct UpscaleRun {
  Plane<const uint8_t> source;  // with even sides
  Plane<uint8_t> destination;   // of any size
  int factor;
  const int16_t* table;    // the factor's trained filters
  Plane<uint8_t> edges;    // a byte for each source pixel: 1 on an edge, else 0
  Plane<uint8_t> texture;  // a bit for each source pixel: whether its cell is filtered
  Plane<uint8_t>
      rows_below;  // completed seed rows past the end of a destination that cuts them off

  // The seeds that the destination has room for.
  int seed_columns() const { return seeds_that_fit(source.width, destination.width, factor); }
  int seed_rows() const { return seeds_that_fit(source.height, destination.height, factor); }

  // Seed (x, y) of the whole enlargement, read from the source where the destination has no room.
  uint8_t seed(int x, int y) const {
    if (x >= seed_columns() || y >= seed_rows()) return source.row(y)[x];
    return destination.row(y * factor)[x * factor];
  }
};

// A destination that cuts the enlargement off still takes its last rows from seed rows below it,
// at most this many.
inline constexpr int kMaxRowsBelow = 2;
constexpr int rows_below(int factor, int src_height, int dst_height) {
  return std::min(kMaxRowsBelow, src_height - seeds_that_fit(src_height, dst_height, factor));
}

// The texture bitmap examines groups of 8 columns from column 2 on. Group g is byte g + 1 of a row,
// lowest bit first, and there is a byte on either side for the groups' neighbours.
inline constexpr int kTextureMargin = 2;
constexpr int texture_groups(int width) { return (width - 2 * kTextureMargin) / 8; }
constexpr int texture_row_bytes(int aligned_width) { return texture_groups(aligned_width) + 2; }

// Calls visit(x) for each marked column of the bitmap's row y, from column 2 to before `end`.
template <class Visit>
void for_each_textured(Plane<const uint8_t> texture, int y, int end, Visit&& visit) {
  const uint8_t* group = texture.row(y) + 1;
  for (int left = kTextureMargin; left < end; left += 8, ++group) {
    unsigned bits = *group & ((1u << std::min(end - left, 8)) - 1);
    for (; bits; bits &= bits - 1) visit(left + std::countr_zero(bits));
  }
}

}  // namespace velmora
