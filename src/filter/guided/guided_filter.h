// The guided filter: smooths a plane while it follows the edges of a guide, which may be itself.
//
// `radius` is the side of the window. Variations of the guide whose variance is well below `eps`
// are smoothed away; a negative eps means twice Image_Guide_Abs_Thresh of the covariances.
#pragma once

#include <velmora/types.h>

// Writes the maps of a, in Q20, and of b, for Image_Guide_Resule. All four planes have `pitch`
// elements a row. The fixed point is made for an odd radius of at most 15. Returns 0, 2 for a
// radius below 1, 4 for a null map or without memory, and 5 without an event.
VELMORA_API int Image_Guide_Compute_a_b(void* memory, const uint8_t* guide, const uint8_t* input,
                                        int32_t* a_map, int32_t* b_map, int width, int height,
                                        int pitch, int radius, float eps);

// Writes b + a * src, where `src` is the guide and lends the maps its pitch. It may be `dst` too.
VELMORA_API void Image_Guide_Resule(const uint8_t* src, uint8_t* dst, int width, int height,
                                    int src_pitch, int dst_pitch, const int32_t* a_map,
                                    const int32_t* b_map);

// Filters `input` in place, with coefficients from copies reduced by 2^shift, in whose pixels the
// radius (at most 45) counts. The planes have no padding. Returns 0, or with the input unchanged 2
// for a radius below 1 or a plane too small to reduce, 3 unless the shift is 1 or 2, 4 without
// memory, and 5 without an event.
VELMORA_API int fastGuidedFilter(void* memory, const uint8_t* guide, uint8_t* input, int width,
                                 int height, int radius, float eps, int shift);

// The smallest multiple of 4 that more than 15 % of the magnitudes, rounded to such multiples, do
// not exceed. It also returns 4 when there is no memory for its histogram.
VELMORA_API int Image_Guide_Abs_Thresh(void* memory, const int32_t* values, int count);
