// Guided refinement: keeps a sharpener's detail where the picture has contrast, and averages it
// away where the picture is flat and the detail is only noise.
#pragma once

#include <velmora/types.h>

#include "platform/plane.h"

// Refines `sharp`, a sharpened copy of `guide`, in place. `radius` is the side of the window, in
// blocks of 4 x 4 pixels; a plane too small to hold a block stays as it is. Returns 0, or with the
// plane unchanged 2 for a radius below 1, 4 without memory, 5 without an event.
VELMORA_API int Sharpen_Image_Guide_Refine(void* memory, const uint8_t* guide, int width,
                                           int height, int guide_pitch, uint8_t* sharp,
                                           int sharp_pitch, int radius, int unused);

// Writes the rounded mean of every 4 x 4 block.
VELMORA_API void Image_Guide_Mean_Scale4(const uint8_t* src, int src_pitch, uint8_t* dst,
                                         int dst_width, int dst_height, int dst_pitch);

// Writes the window means of a = variance / (variance + eps) in Q20, from the guide's variance, and
// of b = (1 - a) * detail. All four planes have `pitch` elements a row. Returns as the refinement;
// after a failure the maps hold nothing of use.
VELMORA_API int Image_Guide_Compute_a_b_sim(void* memory, const uint8_t* guide,
                                            const uint8_t* detail, int32_t* a_map, int32_t* b_map,
                                            int width, int height, int pitch, int radius,
                                            float eps);

// Writes b + a * src with one pair of coefficients for each 4 x 4 block; rows and columns past the
// last block take its pair. The two planes may be the same one.
VELMORA_API void Image_Guide_Resule_Scale4(const uint8_t* src, uint8_t* dst, int width, int height,
                                           int src_pitch, int dst_pitch, const int32_t* a_map,
                                           const int32_t* b_map, int map_width, int map_height,
                                           int map_pitch);

namespace velmora {

// The refinement, into an output that may be either of the two planes. A failure writes nothing.
[[nodiscard]] int refine_sharpening(void* memory, Plane<const uint8_t> guide,
                                    Plane<const uint8_t> sharp, Plane<uint8_t> output, int radius);

}  // namespace velmora
