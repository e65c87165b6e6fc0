// The denoise's Gaussian pyramid: its reduced levels in one buffer, and the steps down to them.
#pragma once

#include <cstdint>

#include <velmora/types.h>

#include "platform/plane.h"

// The header of a level, with its pixels right behind it. It is packed because the levels follow
// each other at multiples of 4, whatever the size of a pointer.
struct [[gnu::packed]] _tag_IMGPYRAMID {
  uint8_t* pixels;
  int32_t width;
  int32_t height;
  int32_t pitch;           // the width rounded up to 4
  _tag_IMGPYRAMID* finer;  // null for level 1, whose header starts the buffer
};
static_assert(sizeof(void*) != 4 || sizeof(_tag_IMGPYRAMID) == 20);

// The bytes of a pyramid with that many reduced levels, each half the last, rounded up.
VELMORA_API int vktGetPyramidSize(int width, int height, int levels);

// Builds level 1 by decimation and the others by reduction, and returns the coarsest; null without
// levels or memory. Where the buffer is null or too small, it takes a block from the manager, which
// the caller gives back with vktDestroyPyramid.
VELMORA_API _tag_IMGPYRAMID* vktCreateGaussPyramid(void* memory, const uint8_t* src, int width,
                                                   int height, int pitch, int levels, void* buffer,
                                                   int buffer_size);
VELMORA_API void vktDestroyPyramid(void* memory, _tag_IMGPYRAMID* level);

// Keeps every second pixel of every second row. Note that the heights come first.
VELMORA_API void vktDownscale2x2(const uint8_t* src, int src_height, int src_width, int src_pitch,
                                 uint8_t* dst, int dst_height, int dst_width, int dst_pitch);

// Writes the block [x0, x1) x [y0, y1) of the image reduced 2:1 with the weights (1, 2, 1), or
// (1, 1) at its edges. Always 0.
VELMORA_API int vktReduceBlock(const uint8_t* src, unsigned src_pitch, int src_width,
                               int src_height, int x0, int x1, int y0, int y1, uint8_t* dst,
                               unsigned dst_pitch);

namespace velmora {

inline Plane<uint8_t> plane_of(const _tag_IMGPYRAMID& level) {
  return {level.pixels, level.width, level.height, level.pitch};
}

}  // namespace velmora
