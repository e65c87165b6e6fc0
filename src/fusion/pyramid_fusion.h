// Fuses one block of all frames through their wavelet pyramids, from the coarsest level to the
// finest. What the fusion changes at a level is carried down into the reference's next one, so
// that the finer comparison is made against a reference that is already cleaner.
#pragma once

#include <cstdint>

#include "fusion/nlm/arrays.h"
#include "fusion/nlm/weights.h"

// One thread's working memory. Level 0 of a pyramid has no pixels of its own.
struct _tag_MSFUSIONMEMORY {
  int32_t padded_width;  // of the largest block with its borders
  int32_t padded_height;
  __tag_NOPX_OFFSCREEN* frame_pyramids[VKT_MAX_FRAMES];
  __tag_NOPX_OFFSCREEN reference_pyramid[5];  // as it was before any fusion
  __tag_NOPX_OFFSCREEN fused;                 // the level that was fused last
  int32_t* wavelet_scratch;
  int32_t wavelet_scratch_bytes;
  uint8_t* weight_map;
  _tag_NLMARRAYINFO nlm;
};
static_assert(sizeof(void*) != 4 || sizeof(_tag_MSFUSIONMEMORY) == 440);

// Sizes the memory for an output of width x height in blocks_per_side^2 blocks, and pyramids of the
// levels 0 .. top. Returns 0, 2, 3 or 4; after a failure too, FreeMSFusionMemory is due.
VELMORA_API int AllocMSFusionMemory(void* memory, int width, int height, int format, int count,
                                    int blocks_per_side, int top, _tag_MSFUSIONMEMORY* fusion);
VELMORA_API void FreeMSFusionMemory(void* memory, int count, int top, _tag_MSFUSIONMEMORY* fusion);

// Fuses the array `blocks` into `output`, which is what the `borders` (left, right, top, bottom)
// leave of a block, and changes the reference's block. `weights` has a record for each level. A
// weight map of the output's size is written if it has a plane. Returns 0, 4 for a block that the
// memory is too small for, or 6. `border`, `noise`, `number` and the two after it are not read.
VELMORA_API int multi_scale_image_fusion_weighted_sum(
    __tag_NOPX_OFFSCREEN* blocks, __tag_NOPX_OFFSCREEN* output, _tag_MSFUSIONMEMORY* fusion,
    __tag_NOPX_OFFSCREEN* weight_map, int border, __tag_FUSE_WEIGHT* weights, int reference,
    int count, int top, int noise, int* borders, int number, void* unused_pointer, int unused,
    _tag_PROCESSCB* progress);

namespace velmora {

inline constexpr int kMaxTopLevel = OwnedWeights::kMaxLevels - 1;

// The context that a block needs on each side, for the filters and windows of all its levels.
constexpr int block_border(int top) { return 8 << top; }

}  // namespace velmora
