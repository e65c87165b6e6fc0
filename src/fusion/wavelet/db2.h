// The Daubechies-2 wavelet, low band only, on periodic 8-bit planes.
//
// Widths are in pixels, of two bytes in the two-channel (C2) forms. A scratch that is too small
// gives 4 before anything is written.
#pragma once

#include <cstdint>

#include <velmora/types.h>

#include "platform/buffer.h"

// The scratch, in bytes, that serves every routine of this wavelet on an image of this width.
VELMORA_API int get_memsize_dwt_idwt_db2(int width);

// Analysis of a plane into one of at most half its width (else 2). The scratch takes
// 4 * (src_width + 4) bytes a channel.
VELMORA_API int down_conv2_db2(uint8_t* src, uint8_t* dst, int src_width, int src_height,
                               int src_pitch, int dst_width, int dst_height, int dst_pitch,
                               int* scratch, int scratch_bytes);
VELMORA_API int down_conv2_C2_db2(uint8_t* src, uint8_t* dst, int src_width, int src_height,
                                  int src_pitch, int dst_width, int dst_height, int dst_pitch,
                                  int* scratch, int scratch_bytes);

// Analysis of every plane, at the size that `dst` states.
VELMORA_API int img_dwt_down_sample_db2(__tag_NOPX_OFFSCREEN* src, __tag_NOPX_OFFSCREEN* dst,
                                        int* scratch, int scratch_bytes);

// Synthesis of a plane from a low band, which counts as `bias` where it is smaller than half of it.
// The scratch takes 8 * (fine_width / 2 + 2) + coarse_width bytes a channel. The result is a code
// in the form of a pointer: null is success.
VELMORA_API void* up_conv2_db2(uint8_t* fine, uint8_t* coarse, int fine_width, int fine_height,
                               int fine_pitch, int coarse_width, int coarse_height,
                               int coarse_pitch, uint8_t bias, int* scratch, int scratch_bytes);
VELMORA_API void* up_conv2_C2_db2(uint8_t* fine, uint8_t* coarse, int fine_width, int fine_height,
                                  int fine_pitch, int coarse_width, int coarse_height,
                                  int coarse_pitch, uint8_t bias, int* scratch, int scratch_bytes);

// Synthesis of every plane.
VELMORA_API void* img_idwt_db2(__tag_NOPX_OFFSCREEN* fine, __tag_NOPX_OFFSCREEN* coarse,
                               uint8_t bias, int* scratch, int scratch_bytes);

// The vertical step of the synthesis: three coarse rows to the sums of two fine rows.
VELMORA_API void y_upconv_db2(const uint8_t* above, const uint8_t* row, const uint8_t* below,
                              int32_t* even, int32_t* odd, int coarse_width, uint8_t bias);
VELMORA_API void y_upconv_db2_c2(const uint8_t* above, const uint8_t* row, const uint8_t* below,
                                 int32_t* even, int32_t* odd, int coarse_width, uint8_t bias);

// The horizontal step: those sums, with one pixel of margin on each side, to the two fine rows.
VELMORA_API void x_upconv_db2(const int32_t* even, const int32_t* odd, uint8_t* upper,
                              uint8_t* lower, int fine_width, uint8_t bias);
VELMORA_API void x_upconv_db2_c2(const int32_t* even, const int32_t* odd, uint8_t* upper,
                                 uint8_t* lower, int fine_width, uint8_t bias);

// One of the two rows of x_upconv_db2_c2.
VELMORA_API void neon_x_up_conv_db2_C2(const int32_t* sums, uint8_t* out, int fine_width,
                                       uint8_t bias);

namespace velmora::wavelet {

// A scratch of at least that many bytes.
inline Buffer<int> allocate_scratch(void* memory, int bytes) {
  return {memory, (int64_t{bytes} + 3) / 4};
}

}  // namespace velmora::wavelet
