// Marking the places where a frame's colour is not the reference's.
#pragma once

#include <cstdint>

#include <velmora/types.h>

#include "kpr/core/types.h"
#include "platform/image.h"

// Sets the half-size mask to 255 where either chroma of the frame, sampled through the 2 x 3 float
// matrix, differs from the reference's by more than the threshold. All chroma planes are read with
// the frame's pitch 1; with interleaved chroma reference_v is not used. A null rect means all.
VELMORA_API void ghost_chroma_check(uint8_t* mask, int mask_pitch,
                                    const __tag_NOPX_OFFSCREEN* frame, const uint8_t* reference_u,
                                    const uint8_t* reference_v, const ivx::Mat& matrix,
                                    int threshold, const __tag_rect* rect);

namespace velmora {

// The same for a mask of the centre window, where a chroma sample marks 2 x 2 pixels. The window
// must hold the rectangle.
void check_window_chroma(Plane<uint8_t> mask, const Image& frame, const uint8_t* reference_u,
                         const uint8_t* reference_v, const ivx::Mat& matrix, int threshold,
                         const Rect& rect);

}  // namespace velmora
