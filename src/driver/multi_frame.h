// The road of two or more usable frames: align, pre-sharpen, fuse.
#pragma once

#include "context/context.h"

namespace velmora {

// The fusion types. The enhancement core selects the last.
inline constexpr int kMedianMerge = 0;
inline constexpr int kSingleScaleFusion = 1;
inline constexpr int kMultiScaleFusion = 2;

}  // namespace velmora

// Fuses the crop of 1 to 12 frames into the destination, as frame `reference` shows it; any other
// fusion type stops short of the fusion. The frames' crops are left pre-sharpened, and a
// destination without planes gets them from the context's memory. The multi-scale fusion fills a
// weight map that has a plane. Returns the first failure of a stage; a cancel also sets the
// context's flag.
VELMORA_API int SuperRes_AModel(_tag_VTENVALE* context, __tag_NOPX_OFFSCREEN** frames, int count,
                                int reference, __tag_NOPX_OFFSCREEN* destination,
                                __tag_NOPX_OFFSCREEN* weight_map, int fusion_type, __tag_rect* crop,
                                _tag_PROCESSCB* progress);
