// Square median filters of 8-bit images. Edges repeat; source and destination are separate.
#pragma once

#include <cstdint>

#include <velmora/types.h>

// Filters each of 1, 3 or 4 interleaved channels on the calling thread; the width is in pixels.
// Returns 2 for other channels, a kernel size that is not odd and positive, or a side shorter than
// the kernel's radius.
VELMORA_API int MedianBlur_8u(const uint8_t* src, int src_pitch, uint8_t* dst, int dst_pitch,
                              int width, int height, int kernel_size, int channels);

// Filters one plane on 1 to 8 threads. Returns 2 as above, but sizes 1 and 3 serve any image.
VELMORA_API int MedianBlur_8u_C1(const uint8_t* src, int src_pitch, uint8_t* dst, int dst_pitch,
                                 int width, int height, int kernel_size, int threads);

// The 3 x 3 median of one plane, in bands of rows on 1 to 8 threads. Always 0.
VELMORA_API int MedianBlur_8u3x3_C1(const uint8_t* src, int src_pitch, uint8_t* dst, int dst_pitch,
                                    int width, int height, int threads);

// Filters the columns first_column .. end_column - 1 of one plane. Returns 2 as MedianBlur_8u does.
VELMORA_API int MedianBlur_8u_C1_Band(const uint8_t* src, unsigned src_pitch, uint8_t* dst,
                                      int dst_pitch, int width, int height, int kernel_size,
                                      int first_column, int end_column);

// The workers: a band of rows of the 3 x 3 median, and a band of columns of a larger one.
VELMORA_API void* thread_median_filter(void* job);
VELMORA_API void* thread_median_filter_8u_C1(void* job);
