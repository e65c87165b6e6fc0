// Reducing the samples of a scale slice (see slice_layout.h) to output pixels.
#pragma once

#include <cstdint>

#include <velmora/types.h>

namespace velmora {

inline constexpr int kMergeScratchBytes = 2364;

}  // namespace velmora

// Writes the slice's rows to the output from the even row y on, over the pairs of columns
// x0 .. x1 - 1. A frame is left out where its bit is set in ghost_maps[0], which has 16 bits for
// each pixel of the reference frame; without a map all frames are kept. Luma is the median of three
// or more frames, the mean of two, or else the reference's. Chroma is the truncated mean of the
// frames kept at a pair's second column. `scratch` has kMergeScratchBytes; the crop may be null.
VELMORA_API void MedianShiftAdd_MergeRows(__tag_NOPX_OFFSCREEN* slice, int count, int reference,
                                          __tag_NOPX_OFFSCREEN** ghost_maps, float scale_x,
                                          float scale_y, int y, __tag_NOPX_OFFSCREEN* output,
                                          int x0, int x1, uint8_t* scratch, __tag_rect* crop);
