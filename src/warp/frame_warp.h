// Warping and resampling every plane of an image with Image_Warp.
//
// The destination's format stands for both images; of one that is not 4:2:0, only plane 0 is
// written. Models are in luma pixels. The warps return 0, or 2 for an unknown type or variant (see
// model.h), or a grid below 1. With `coarse` 1, a scale near 1 copies the nearest pixels.
#pragma once

#include <velmora/types.h>

#include "warp/model.h"

// Warps with one model, whose scale counts as 1 only when it is so along both axes. A homography's
// last value should be 1.
VELMORA_API int img_affine_homo_warp_opt(__tag_NOPX_OFFSCREEN* source,
                                         __tag_NOPX_OFFSCREEN* destination, float* model,
                                         int warp_type, long coarse, int variant);

// Warps with grid x grid models over a frame of the full size, in which the destination starts at
// the offset. On return `cells` holds the chroma's models.
VELMORA_API int img_affine_homo_flow_warp_opt(__tag_NOPX_OFFSCREEN* source,
                                              __tag_NOPX_OFFSCREEN* destination, int grid,
                                              float* cells, float scale, float, int offset_x,
                                              int offset_y, int full_width, int full_height,
                                              int warp_type, long coarse);

// The same, never coarse, with the luma's position weights in plane 0 of `weights`.
VELMORA_API int img_affine_homo_flow_warp_posit_opt(__tag_NOPX_OFFSCREEN* source,
                                                    __tag_NOPX_OFFSCREEN* destination,
                                                    __tag_NOPX_OFFSCREEN* weights, int grid,
                                                    float* cells, float scale, float, int offset_x,
                                                    int offset_y, int full_width, int full_height,
                                                    int warp_type);

// Resamples by the model's scales and shifts alone. Returns the first failure of
// Image_Warp::image_resize, 4 without memory; the other planes are still written.
VELMORA_API int img_resize_opt(__tag_NOPX_OFFSCREEN* source, __tag_NOPX_OFFSCREEN* destination,
                               float* model);

// The same, with the luma's position weights in plane 0 of `weights`.
VELMORA_API int img_resize_posit_opt(__tag_NOPX_OFFSCREEN* source,
                                     __tag_NOPX_OFFSCREEN* destination,
                                     __tag_NOPX_OFFSCREEN* weights, float* model);
