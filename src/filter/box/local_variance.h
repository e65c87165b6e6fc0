// The variance of the (2 radius + 1)-pixel square around every pixel, with replicated edges.
#pragma once

#include <velmora/types.h>

// Writes the variances, truncated and limited to 255, into a distinct plane. `work` holds at least
// 2 * (width + 2 * radius) + 468 elements. The radius is 0..90; a negative one writes nothing.
VELMORA_API void Img_Local_Var_C1(const uint8_t* src, uint8_t* dst, int width, int height,
                                  int src_pitch, int dst_pitch, int32_t* work, int radius);

// box_filter_8u_add_row and box_filter_8u_slide_row on the squares of the samples.
VELMORA_API void local_var_add_row_sq(int32_t* accumulators, const uint8_t* row, int width,
                                      int radius);
VELMORA_API void local_var_slide_row_sq(int32_t* accumulators, const uint8_t* entering,
                                        const uint8_t* leaving, int width, int radius);

// Writes one row from both sets of accumulators; `reciprocal` is 2^30 over the squared window area.
VELMORA_API void local_var_output_row(uint8_t* out, const int32_t* sums, const int32_t* squares,
                                      int width, int radius, int reciprocal);
