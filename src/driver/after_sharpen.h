// The last step of the multi-frame road: sharpening the fused luma.
#pragma once

#include "platform/image.h"

// Sharpens the destination's luma in place, or from a source that has planes of the same size.
// Normal-size outputs (`normal` not 0) get a fine unsharp mask that a guided filter then refines;
// large ones get a wide mask of amount usm[0]. With a guide that has a plane, the mask is blended
// by it, and usm[1] and usm[2] give a large output's radius and sigma; usm[2] is clamped in place.
// After 4 or 5 the destination is unchanged; after 6 some of its rows may be sharpened.
VELMORA_API int ImageSharpen_AfterSR(void* memory, __tag_NOPX_OFFSCREEN* source, int* usm,
                                     __tag_NOPX_OFFSCREEN* destination, __tag_NOPX_OFFSCREEN* guide,
                                     int level, int normal, int sharpen, int threads,
                                     _tag_PROCESSCB* progress);
