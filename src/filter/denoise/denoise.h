// The pyramid denoise: it takes out low-frequency noise and leaves the finest detail alone.
#pragma once

#include <cstdint>

#include <velmora/types.h>

#include "platform/image.h"

struct _tag_VTENVALE;

namespace velmora {

// The values of the denoise's flag.
inline constexpr int kDenoiseChroma = 0;
inline constexpr int kDenoiseLumaAndChroma = 1;

// The usual part of an image in which to keep edges: all but a narrow rim.
inline Rect denoise_rect(const Image& image) {
  constexpr int kRim = 8;
  return {kRim, kRim, image.width - kRim, image.height - kRim};
}

}  // namespace velmora

// Denoises a YUV image on four threads, in place, or as a copy in `destination` when there is one.
// Edges are kept inside `rect`, the better the lower the thresholds; around it the smoothing is
// stronger. A flag of 1 denoises luma and chroma, any other the chroma alone. Returns 2 for a null
// context or source or a destination that does not match, 3 for another format, 4 without memory or
// events, and 6, with some rows denoised, when cancelled.
VELMORA_API int vktImgPyramidDenoise_Stripe(_tag_VTENVALE* context, __tag_NOPX_OFFSCREEN* source,
                                            __tag_NOPX_OFFSCREEN* destination, __tag_rect rect,
                                            float luma_threshold, float chroma_threshold, int flag,
                                            _tag_PROCESSCB* progress);

// The worker of one band of rows.
VELMORA_API void* thread_Pyramid_Denoise(void* job);

// Copies `rows` rows of `row_bytes` each.
VELMORA_API void Dst_Copy_Data(uint8_t* dst, const uint8_t* src, int row_bytes, int rows,
                               int dst_pitch, int src_pitch);
