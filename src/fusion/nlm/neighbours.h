// With few frames, each 4 x 4 block of the reference also averages with the four most similar of
// its slightly shifted copies. A copy that would leave the level is taken at the level's edge.
#pragma once

#include <velmora/types.h>

namespace velmora::nlm {
struct Candidate;
}

// Add those copies to the accumulators of the blocks at level row `y`: for a planar reference from
// the 16 places two pixels away, for a two-plane one from the 8 next to it. `few_frames` lowers
// their weights by that many bits. The result is always 0.
VELMORA_API int SumWeightLine_RefNeighImg_I420_NV21_Down4(__tag_NOPX_OFFSCREEN* reference,
                                                          int* accumulators, int* luma_table,
                                                          int* chroma_table, int y, int* borders,
                                                          int few_frames);
VELMORA_API int SumWeightLine_RefNeighImg_NV21_Down4(__tag_NOPX_OFFSCREEN* reference,
                                                     int* accumulators, int* luma_table,
                                                     int* chroma_table, int y, int* borders,
                                                     int few_frames);

// Fill the 16, or the 8, candidates of a run of blocks from (x, y) on: their samples and distances.
VELMORA_API void RefNeighImg_BlockDiff_I420_Down4(__tag_NOPX_OFFSCREEN* reference, int x, int y,
                                                  int blocks, velmora::nlm::Candidate* candidates);
VELMORA_API void RefNeighImg_BlockDiff_NV21_Down4(__tag_NOPX_OFFSCREEN* reference, int x, int y,
                                                  int blocks, velmora::nlm::Candidate* candidates);

// Adds a candidate of block k of its run, with its chroma in pairs, at the weight 2^shift.
VELMORA_API void RefNeighImg_Accumulate_NV21_Down4(const velmora::nlm::Candidate* candidate, int k,
                                                   int* accumulator, int shift);
