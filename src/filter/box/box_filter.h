// Sums and means of the (2 radius + 1)-pixel square around every sample, with replicated edges.
#pragma once

#include <velmora/types.h>

// Writes window sums, or with `mean` set their single-precision means truncated toward zero, into a
// distinct plane, on four workers. Pitches count elements, and a sum must fit in 32 bits. Returns
// 0, or with nothing written 2 for a negative radius, 4 without memory, 5 without an event.
VELMORA_API int Box_Filter_NS32I(void* memory, const int32_t* src, int width, int height,
                                 int src_pitch, int32_t* dst, int dst_pitch, int radius, int mean);

// The same for the means of 8-bit planes. They use a truncated Q22 reciprocal, so a constant 255
// gives 254. Working memory comes from the system heap, whatever `memory` is.
VELMORA_API int Box_Filter_C1(void* memory, const uint8_t* src, int width, int height,
                              int src_pitch, uint8_t* dst, int dst_pitch, int radius);

// Their workers.
VELMORA_API void* thread_box_filter_32i(void* job);
VELMORA_API void* thread_image_box(void* job);

// Row kernels on the accumulators of box_window.h: add a row to the window, move the window by a
// row, and write the row that it is centred on. `reciprocal` is that of the window's area.
VELMORA_API void box_filter_32i_add_row(int32_t* accumulators, const int32_t* row, int width,
                                        int radius);
VELMORA_API void box_filter_32i_slide_row(int32_t* accumulators, const int32_t* entering,
                                          const int32_t* leaving, int width, int radius);
VELMORA_API void box_filter_32i_output_row(int32_t* out, const int32_t* accumulators, int width,
                                           int radius, float reciprocal, int mean);

VELMORA_API void box_filter_8u_add_row(int32_t* accumulators, const uint8_t* row, int width,
                                       int radius);
VELMORA_API void box_filter_8u_slide_row(int32_t* accumulators, const uint8_t* entering,
                                         const uint8_t* leaving, int width, int radius);
VELMORA_API void box_filter_8u_output_row(uint8_t* out, const int32_t* accumulators, int width,
                                          int radius, int reciprocal);
