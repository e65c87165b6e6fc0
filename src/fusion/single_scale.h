// The single-scale fusion: the weighted sum of the multi-scale fusion, once, at full resolution.
#pragma once

#include <velmora/types.h>

struct _tag_VTENVALE;

// Maps the crop of the reference frame (an axis without extent is not cropped) onto the output, and
// fuses all frames into it, block by block on the calling thread and without polls. Of each frame's
// 3 x 3 model, from the reference to that frame, the affine part is used. The context gives the
// memory and the noise mode; `strengths` is not read. Returns 0, 2 or 3 for images that cannot be
// fused, or 4; it stops at the first failure.
VELMORA_API int Multi_Image_Fusion_Weighted_Sum(_tag_VTENVALE* context,
                                                __tag_NOPX_OFFSCREEN** frames,
                                                __tag_NOPX_OFFSCREEN* output, float** models,
                                                int reference, int count, __tag_rect* crop,
                                                const float* strengths, float strength);

// Warps the frames into the same blocks, and neither fuses them nor writes the output.
VELMORA_API int Multi_Image_Fusion_Weighted_Sum_Guide(_tag_VTENVALE* context,
                                                      __tag_NOPX_OFFSCREEN** frames,
                                                      __tag_NOPX_OFFSCREEN* output, float** models,
                                                      int reference, int count, __tag_rect* crop);
