// Maps of the direction that edges run in, and blending two aligned planes along it.
#pragma once

#include <velmora/types.h>

#include "kpr/core/types.h"

namespace velmora {

// The codes of a direction map.
enum Direction : uint8_t { kNoDirection, kAlongRow, kRising, kAlongColumn, kFalling };

// The Sobel gradients of the last five rows.
struct GradientRing {
  static constexpr int kRows = 5;

  float* gx[kRows];
  float* gy[kRows];
  int next = 0;  // the slot to write, which holds the oldest row
};

}  // namespace velmora

// Makes `dst` a new map of the 8-bit, one-channel `src`, from the gradients of 5 x 5 windows. The
// two rows at the top, the four at the bottom and two columns on either side have no direction.
// For any other type of source, or without memory, `dst` is left empty.
VELMORA_API void img_disp_dir(const ivx::Mat& src, ivx::Mat& dst);

// Appends the gradients of `row` to the ring. Each scratch holds `width` values.
VELMORA_API void img_disp_dir_sobel_row(int width, const uint8_t* previous, const uint8_t* row,
                                        const uint8_t* next, float* scratch1, float* scratch2,
                                        velmora::GradientRing* ring);

// Repeat every source pixel 2 x 2 or 4 x 4 times in plane 0 of `dst`, as far as that reaches, and
// clear the rest of it.
VELMORA_API void img_up_sample2(__tag_NOPX_OFFSCREEN* dst, const uint8_t* src, int width,
                                int height, int src_pitch);
VELMORA_API void img_up_sample4(__tag_NOPX_OFFSCREEN* dst, const uint8_t* src, int width,
                                int height, int src_pitch);

// Rewrites the luma of `b` as that of `a` plus their difference, which must lie in -128..127,
// smoothed along the map's directions. It leaves the first and last eight rows, pixels with no
// known direction, and those whose smoothing would leave the row. Returns 0, or with `b` unchanged
// 2 for a null or empty image, and 4 without memory.
VELMORA_API int Img_Dif_Dir_Fusion(void* memory, const __tag_NOPX_OFFSCREEN* a,
                                   __tag_NOPX_OFFSCREEN* b, const __tag_NOPX_OFFSCREEN* map);
