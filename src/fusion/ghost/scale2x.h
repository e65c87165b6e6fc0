// Halving and doubling a plane. All return 0, or 2 unless one plane is twice the other's size.
#pragma once

#include <cstdint>

#include <velmora/types.h>

// Writes the rounded mean of each block of 2 x 2.
VELMORA_API int GrayImageDownArea2x(const uint8_t* src, uint8_t* dst, int src_width, int src_height,
                                    int src_pitch, int dst_width, int dst_height, int dst_pitch);

// Puts the source's pixels at the even positions and rounded means between them. The last column
// and row are repeated.
VELMORA_API int GrayImageUpLinear2x(const uint8_t* src, uint8_t* dst, int src_width, int src_height,
                                    int src_pitch, int dst_width, int dst_height, int dst_pitch);

// With an active crop, given in the large plane, these serve only it and a margin: of 64 on the way
// down, of 8 on the way up.
VELMORA_API int Rt_GrayImageDownArea2x(const uint8_t* src, uint8_t* dst, int src_width,
                                       int src_height, int src_pitch, int dst_width, int dst_height,
                                       int dst_pitch, int crop_active, const __tag_rect* crop);
VELMORA_API int Rt_GrayImageUpLinear2x(const uint8_t* src, uint8_t* dst, int src_width,
                                       int src_height, int src_pitch, int dst_width, int dst_height,
                                       int dst_pitch, long crop_active, const __tag_rect* crop);
