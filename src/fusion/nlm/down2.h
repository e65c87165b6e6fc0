// Non-local-means fusion on 2 x 2 blocks, for the coarse levels. It is that of down4.h with borders
// of 4 or 0, weights from the window sums alone, no neighbours, no weight map and no polls.
#pragma once

#include "fusion/nlm/arrays.h"
#include "fusion/nlm/weights.h"

// Returns 0, or 4 for arrays that are too narrow. `border` is unused.
VELMORA_API int image_fusion_weighted_sum_down2(__tag_NOPX_OFFSCREEN* frames,
                                                __tag_NOPX_OFFSCREEN* fused, _tag_NLMARRAYINFO* nlm,
                                                int border, __tag_FUSE_WEIGHT* weight,
                                                int reference, int count, int* borders);

// The same with the tables one by one.
VELMORA_API int NLM_Array_Block_I420_NV21_Down2(__tag_NOPX_OFFSCREEN* frames,
                                                __tag_NOPX_OFFSCREEN* fused, int count,
                                                _tag_NLMARRAYINFO* nlm, int* luma_table,
                                                int* chroma_table, uint32_t* reciprocal,
                                                int reference, int* borders);

// Adds a frame's blocks at level row `y` to the accumulators.
VELMORA_API void SumWeightLineOperate_I420_NV21_Down2(int* column_sums, __tag_NOPX_OFFSCREEN* frame,
                                                      int* accumulators, int* luma_table,
                                                      int* chroma_table, int y, int* borders);

// Writes the means of a row of accumulators.
VELMORA_API void SumWeightLine_Result_I420_NV21_Down2(__tag_NOPX_OFFSCREEN* fused,
                                                      int* accumulators, uint32_t* reciprocal,
                                                      int fused_row);
