// Bilinear sampling of a 16 x 16 patch with 7-bit fractions, for the warps and the resizes alike.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>

#include "platform/plane.h"
#include "warp/table_entry.h"

namespace velmora {

inline constexpr int kPatchSize = 16;

// Whether the kernels that take their steps as 1 serve this scale.
inline bool is_near_one(float scale) { return std::abs(double{scale - 1}) < 0.01; }

// The scale to choose a kernel by: the horizontal one, unless only that is near 1. A patch's rows
// would then drift from their places, and jump back at the next patch.
inline float kernel_scale(float scale_x, float scale_y) {
  return is_near_one(scale_x) && !is_near_one(scale_y) ? scale_y : scale_x;
}

// Where a patch's columns, or its rows, fall in the source.
struct PatchAxis {
  alignas(16) std::array<int32_t, kPatchSize> index;
  alignas(16) std::array<int32_t, kPatchSize> fraction;
  int next = 1;  // from a pixel to its neighbour: 0 in a source that has only one
};

// The axis start + k * step, summed four positions at a time.
PatchAxis regular_axis(float start, float step);

// Writes a whole patch. It reads nothing but the span of the pixels and neighbours that it is told.
template <int kChannels>
void sample_patch(const uint8_t* source, int source_step, const PatchAxis& columns,
                  const PatchAxis& rows, uint8_t* destination, int destination_step);

// How close a sample is to a source pixel along one axis: 64..128.
constexpr int axis_weight(int fraction) { return std::max(fraction, kWholePixel - fraction); }

constexpr uint8_t position_weight(int column_weight, int row_weight) {
  return (column_weight * row_weight + kWholePixel / 2) / kWholePixel;
}

// The position weights of as much of a patch as `weights` holds.
void write_position_weights(const PatchAxis& columns, const PatchAxis& rows,
                            Plane<uint8_t> weights);

}  // namespace velmora
