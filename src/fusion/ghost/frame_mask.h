// Finding the ghosts of one frame.
#pragma once

#include <cstdint>

#include <velmora/types.h>

#include "kpr/core/types.h"
#include "platform/image.h"

// Writes the frame's mask, in which a value above 1 marks a ghost. It has half the frame's size and
// shows all of the frame, or in big-zoom mode the centre window; with an active crop only the crop
// is meaningful. `model` maps the reference to the frame, and its affine part is used.
//
// reference_image is the reference's blurred luma, laid out like the mask. reference_chroma points
// to its blurred chroma planes, which all have pitch 1 of `reference`. `scratch` is a matrix of the
// mask's size without padding, whose buffer has room for as many such chroma planes.
//
// Returns 0, 2 for a frame below 6 x 6 or a crop that big-zoom mode cannot serve, or 4.
VELMORA_API int ghost_detect_frame(void* memory, const __tag_NOPX_OFFSCREEN* frame,
                                   const __tag_NOPX_OFFSCREEN* reference, const float* model,
                                   ivx::Mat& scratch, const uint8_t* reference_image,
                                   uint8_t* const* reference_chroma, uint8_t threshold,
                                   uint8_t* const* mask, const int* mask_pitch,
                                   const __tag_rect* crop, int crop_active, int big_zoom);

namespace velmora {

// Blurs the chroma planes of a 4:2:0 image into `planes`, which have that pitch: all of them, or a
// crop, in chroma samples, and its margin. Returns the blur's result.
[[nodiscard]] int blur_chroma(void* memory, const Image& image, uint8_t* const* planes, int pitch,
                              const Rect* crop);

}  // namespace velmora
