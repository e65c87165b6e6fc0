// The Daubechies-3 wavelet, low band only, on periodic 8-bit planes.
//
// Widths are in pixels, of two bytes in the two-channel (C2) forms. A scratch that is too small
// gives 4 before anything is written. An image that is not 4:2:0 counts as its luma alone.
#pragma once

#include <cstdint>

#include <velmora/types.h>

// The scratch, in bytes, that serves every routine of this wavelet on an image of this width.
VELMORA_API int get_memsize_dwt_idwt_db3(int width);

// Six-tap analysis of a plane into one of at most half its width (else 2). The scratch takes
// 4 * (src_width + 6) bytes a channel.
VELMORA_API int down_conv2_db3(uint8_t* src, uint8_t* dst, int src_width, int src_height,
                               int src_pitch, int dst_width, int dst_height, int dst_pitch,
                               int* scratch, int scratch_bytes);
VELMORA_API int down_conv2_C2_db3(uint8_t* src, uint8_t* dst, int src_width, int src_height,
                                  int src_pitch, int dst_width, int dst_height, int dst_pitch,
                                  int* scratch, int scratch_bytes);

// Analysis of every plane, at the size that `dst` states.
VELMORA_API int img_dwt_down_sample_db3(__tag_NOPX_OFFSCREEN* src, __tag_NOPX_OFFSCREEN* dst,
                                        int* scratch, int scratch_bytes);

// Synthesis of a plane from the low band `src`, with `fill` for the bands and samples that are
// missing. The scratch takes src_width + 8 * (dst_width + 6) bytes a channel.
VELMORA_API int up_conv2_db3(uint8_t* dst, uint8_t* src, int dst_width, int dst_height,
                             int dst_pitch, int src_width, int src_height, int src_pitch,
                             uint8_t fill, int* scratch, int scratch_bytes);
VELMORA_API int up_conv2_C2_db3(uint8_t* dst, uint8_t* src, int dst_width, int dst_height,
                                int dst_pitch, int src_width, int src_height, int src_pitch,
                                uint8_t fill, int* scratch, int scratch_bytes);

// Synthesis of every plane.
VELMORA_API int img_idwt_db3(__tag_NOPX_OFFSCREEN* src, __tag_NOPX_OFFSCREEN* dst, uint8_t fill,
                             int* scratch, int scratch_bytes);

// The row step of up_conv2_C2_db3: the two rows of vertical sums, with one pixel of margin on each
// side, to two interleaved rows of `width` pixels.
VELMORA_API void line_up_conv_db3_C2(const int32_t* even, const int32_t* odd, uint8_t* upper,
                                     uint8_t* lower, int width, uint8_t fill);
