// The 5 x 5 binomial blur. Edges are reflected without repeating them.
#pragma once

#include <cstdint>

#include <velmora/types.h>

#include "platform/plane.h"

// Blurs the rows first_row .. end_row - 1 into another plane. The row buffer, of width + 13
// entries, is scratch.
VELMORA_API void GaussianBlur5x5_Rang(const uint8_t* src, int width, int height, int src_pitch,
                                      uint8_t* dst, int dst_pitch, int32_t* row_buffer,
                                      int first_row, int end_row);

VELMORA_API void* thread_image_gaussianblur5x5(void* job);

namespace velmora {

// Blurs a whole plane on 1 to 8 threads. Returns 0, 4 or 5.
[[nodiscard]] int gaussian_blur5x5(void* memory, Plane<const uint8_t> input, Plane<uint8_t> output,
                                   int threads);

}  // namespace velmora
