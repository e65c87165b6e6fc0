// The steps up a pyramid: 2x enlargements of a level.
#pragma once

#include <cstdint>

#include <velmora/types.h>

// Writes the block [x0, x1) x [y0, y1) of the coarse image's bilinear expansion to width x height.
// An odd column or row that ends the block at the image's edge repeats the one before it.
VELMORA_API void vktExpandBlock(uint8_t* dst, int width, int height, unsigned dst_pitch, int x0,
                                int x1, int y0, int y1, const uint8_t* coarse,
                                unsigned coarse_pitch, int, int);

// The same for a signed correction, which is added to the fine plane. The output may be that plane.
VELMORA_API void vktExpandBlock2(const uint8_t* fine, uint8_t* dst, int width, int height,
                                 unsigned pitch, int x0, int x1, int y0, int y1,
                                 const int8_t* coarse, unsigned coarse_pitch, int, int);

// Repeats each pixel 2 x 2 times; an odd last row repeats the one above. The height comes first.
VELMORA_API void vktUpscale2x2(const uint8_t* src, int, int, int src_pitch, uint8_t* dst,
                               int dst_height, int dst_width, int dst_pitch);
