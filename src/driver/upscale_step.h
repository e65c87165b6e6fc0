// One run of the learned upscaler, from making its handle to releasing it.
#pragma once

#include "platform/image.h"

// Enlarges the source by the whole factor 2, 3 or 4 that the two widths give. Returns 2 for a null
// image, else the first failure of the upscaler.
VELMORA_API int vktUpscale_nX(void* memory, __tag_NOPX_OFFSCREEN* source,
                              __tag_NOPX_OFFSCREEN* destination);

namespace velmora {

// Resamples the source to the destination's size, whatever that is.
[[nodiscard]] int resample(void* memory, Image& source, Image& destination);

// Enlarges an intermediate that was sized for `factor` so that it fills the output exactly.
[[nodiscard]] int enlarge(void* memory, Image& intermediate, Image& output, int factor);

}  // namespace velmora
