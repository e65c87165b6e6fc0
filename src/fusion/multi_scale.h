// The multi-scale fusion: the step that makes one image of an aligned burst.
#pragma once

#include <velmora/types.h>

struct _tag_VTENVALE;

// Maps the crop of the reference frame (an axis without extent is not cropped) onto the output, and
// fuses all frames into it, in 8 x 8 blocks that eight threads and the caller share.
//
// `models` holds a 3 x 3 matrix for each frame, from the reference to that frame; it is used with a
// `grid` of 1, and otherwise `block_models`, with grid x grid of them. `levels` (0 to 3) is the
// number of wavelet levels above the image, and `strength` (at least 10) says how much a frame may
// differ from the reference and still count. `warp_mode` and `flags` go to the block warps. If
// `weight_map` has a plane, of the output's size, it receives the other frames' mean weight.
// `context` and `strengths` are not read.
//
// Returns 0, 2 or 3 for images that cannot be fused, 4, 5 or 6. After a failure, blocks that were
// not finished keep what they held.
VELMORA_API int Multi_Image_Multi_Scale_Fusion_Weighted_Sum(
    void* memory, _tag_VTENVALE* context, __tag_NOPX_OFFSCREEN** frames,
    __tag_NOPX_OFFSCREEN* output, __tag_NOPX_OFFSCREEN* weight_map, float** models, int grid,
    float** block_models, int reference, int count, __tag_rect* crop, int warp_mode, int levels,
    const float* strengths, int* flags, float strength, _tag_PROCESSCB* progress);

// One of the nine participants. Its argument is a _tag_MSFUSIONTHREAD.
VELMORA_API void* thread_image_block_fusion(void* job);
