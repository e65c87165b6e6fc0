// Bilinear warps that map every pixel on its own. They truncate, and stand apart from Image_Warp.
#pragma once

#include <velmora/types.h>

#include "kpr/core/types.h"

// Warps a 4:2:0 image, of any size, into one of the same layout by a 2 x 3 model from destination
// to source. Outside the source it takes the nearest pixel. Of another format it warps plane 0
// alone. It needs no memory. Returns 0, or 2 for a source without pixels.
VELMORA_API int img_affine_warp(void* memory, __tag_NOPX_OFFSCREEN* source,
                                __tag_NOPX_OFFSCREEN* destination, float* model);

// Warps an 8-bit plane by a homography of doubles, whose last value counts as 1. The destination's
// first pixel is the model's point (offset_x, offset_y). More than a pixel outside the source is 0.
VELMORA_API void Img_Block_Warp(ivx::Mat& destination, ivx::Mat& model, ivx::Mat& source,
                                int offset_x, int offset_y);

// The same with a grid of models, one in each row of `models`. A cell's side is the destination's
// over 0.1 less than the count of cells, rounded down; what lies beyond the grid is not written.
VELMORA_API void Img_Block_Warp_Flow_Shift(ivx::Mat& destination, ivx::Mat& models,
                                           ivx::Mat& source, int grid_columns, int grid_rows,
                                           int offset_x, int offset_y);
