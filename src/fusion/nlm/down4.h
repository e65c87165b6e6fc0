// Non-local-means fusion of one level on 4 x 4 blocks: each block of each frame enters the mean
// with a power-of-two weight that falls with its difference from the reference around it.
//
// The frames are an array of 4:2:0 images of one size, a multiple of 4. `borders` (left, right,
// top, bottom) are 8 or 0, and the fused image is what they leave. A missing border counts as
// blocks of the greatest difference. `y` is the level row of a row of blocks.
#pragma once

#include "fusion/nlm/arrays.h"
#include "fusion/nlm/weights.h"

// With fewer than three frames, similar neighbours in the reference join the mean. The weight map,
// if there is one, has the fused size and no padding; it receives the mean weight of the other
// frames, less 1. Returns 0, 4 for arrays that are too narrow, or 6. The arguments `border` and
// `mode` are not read.
VELMORA_API int image_fusion_weighted_sum(__tag_NOPX_OFFSCREEN* frames, __tag_NOPX_OFFSCREEN* fused,
                                          _tag_NLMARRAYINFO* nlm, int border,
                                          __tag_FUSE_WEIGHT* weight, int reference, int count,
                                          int* borders, uint8_t* weight_map, long mode,
                                          _tag_PROCESSCB* progress);

// The same with the tables one by one.
VELMORA_API int NLM_Array_Block_I420_NV21_Down4(__tag_NOPX_OFFSCREEN* frames,
                                                __tag_NOPX_OFFSCREEN* fused, _tag_NLMARRAYINFO* nlm,
                                                int count, int* luma_table, int* chroma_table,
                                                uint32_t* reciprocal, int reference, int* borders,
                                                uint8_t* weight_map, long mode,
                                                _tag_PROCESSCB* progress);

// Adds a frame's row of blocks to the accumulators, weighted by its window sums alone.
VELMORA_API void SumWeightLineOperate_I420_NV21_Down4(int* column_sums, __tag_NOPX_OFFSCREEN* frame,
                                                      int* accumulators, int* luma_table,
                                                      int* chroma_table, int y, int* borders,
                                                      long with_chroma);

// The same, where the block's own difference from the reference counts as much as its window's.
VELMORA_API void SumWeightLineOperate_I420_NV21_Down4_Add_Local(
    int* column_sums, __tag_NOPX_OFFSCREEN* frame, __tag_NOPX_OFFSCREEN* reference,
    int* accumulators, int* luma_table, int* chroma_table, int y, int* borders, long with_chroma);

// Writes the means of a row of accumulators.
VELMORA_API void SumWeightLine_Result_I420_NV21_Down4(__tag_NOPX_OFFSCREEN* fused,
                                                      int* accumulators, uint32_t* reciprocal,
                                                      int fused_row, long with_chroma);
