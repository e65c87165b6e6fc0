// Mends a fused image where the fusion had few frames to average.
#pragma once

#include <velmora/types.h>

struct _tag_VTENVALE;

// Denoises the chroma of a copy of `single`, a frame of the size and format of `fused`, with the
// thresholds 2 * strength, and blends `fused` toward it where the fusion's weight map, which has no
// padding, is 64 or less. Returns 0, 2 for images that differ, 3, 4 or 6; after a failure, `fused`
// is untouched.
VELMORA_API int Image_Multi_Single_Denoise_Fusion(_tag_VTENVALE* context,
                                                  __tag_NOPX_OFFSCREEN* fused,
                                                  __tag_NOPX_OFFSCREEN* single, uint8_t* weights,
                                                  int strength, _tag_PROCESSCB* progress);
