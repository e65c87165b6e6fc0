// Bringing every frame of the burst into a block: a window of the output, with its borders.
//
// The block warps write every pixel of every block, whatever the blocks held. Where a frame's warp
// leaves a pixel untouched, it shows the border fill or, beyond that, the reference block. A window
// may have any even size, and may leave the frame by any amount on any sides.
#pragma once

#include <velmora/types.h>

// Gives each of `count` descriptors, zeroed or allocated before, a new image. On a failure (2, 3
// or 4, as AllocOffscreenMemory) all are freed, and their plane 0 is null.
VELMORA_API int Multi_Image_Alloc(void* memory, __tag_NOPX_OFFSCREEN* blocks, int count, int width,
                                  int height, int format);

// Composes each frame's model with the window's mapping, in which block pixel (x, y) lies at
// (scale_x * x + origin_x, scale_y * y + origin_y) of the reference. Type 1 (affine) reads and
// writes 6 values, type 2 (homography) 9, normalised; any other writes nothing.
VELMORA_API void local_matrixs_compute(float** models, float** local, int count, float scale_x,
                                       float scale_y, float origin_x, float origin_y, int type);

// The same for each of a frame's grid x grid cells.
VELMORA_API void local_flow_matrixs_compute(float** models, float** local, int grid, int count,
                                            float scale_x, float scale_y, float origin_x,
                                            float origin_y, int type);

// Fills the blocks from one local matrix for each frame. The reference is copied, with its chroma
// pairs whole, when both of its scales are 1 or `warp_mode` is 0, and is resampled otherwise. Where
// a copied window leaves the frame, its outer `band` pixels repeat the edge, and the other blocks
// start from a median of it: 3 x 3 up to a `noise` of 50, else 5 x 5. `type` and `variant` are
// those of Image_Warp. Returns the first failure: 4 when the resampling has no memory.
VELMORA_API int ImageS_local_block_warp(__tag_NOPX_OFFSCREEN** frames, __tag_NOPX_OFFSCREEN* blocks,
                                        float** local, int reference, int count, int warp_mode,
                                        int type, int band, int noise, int variant);

// The same from a grid of local matrices for each frame, which it uses up. The window starts at
// (offset_x, offset_y) of the output. It polls after each block, and returns 6 when told to stop.
// `flags`, the alignment status, is not read: every frame's block starts from the reference's.
VELMORA_API int ImageS_local_block_flow_warp(__tag_NOPX_OFFSCREEN** frames,
                                             __tag_NOPX_OFFSCREEN* blocks, int grid, float** local,
                                             int reference, int count, float scale_x, float scale_y,
                                             int offset_x, int offset_y, int output_width,
                                             int output_height, int warp_mode, int type, int band,
                                             int noise, int* flags, _tag_PROCESSCB* progress);

// The grid warp that also writes each frame's position weights, into plane 0 of weights[frame]. It
// always resamples the reference and always interpolates; `warp_mode` and `band` are not read.
VELMORA_API int ImageS_local_block_flow_posit_warp(
    __tag_NOPX_OFFSCREEN** frames, __tag_NOPX_OFFSCREEN* blocks, __tag_NOPX_OFFSCREEN* weights,
    int grid, float** local, int reference, int count, float scale_x, float scale_y, int offset_x,
    int offset_y, int output_width, int output_height, int warp_mode, int type, int band,
    _tag_PROCESSCB* progress);

// Writes the four edge bands of `source`, length + 4 pixels wide or as wide as the image allows,
// into `destination`: luma as its median, chroma as it is. Returns 0, or 2 as MedianBlur_8u does.
VELMORA_API int Bround_Image_Med_Filter(__tag_NOPX_OFFSCREEN* source,
                                        __tag_NOPX_OFFSCREEN* destination, int kernel_size,
                                        int length);
