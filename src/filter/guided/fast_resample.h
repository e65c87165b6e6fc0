// Changes the size of a plane without padding by 2 or by 4. Reducing picks every second or fourth
// sample; enlarging puts the samples back there and interpolates between them, mirrored at the end.
#pragma once

#include <velmora/types.h>

// Enlarge by 2^up or reduce by 2^down, into a distinct plane, on four workers. `height` and `width`
// are the larger plane's, and the smaller has them shifted down. They return 0, or with nothing
// written 3 unless one factor is 0 and the other 1 or 2, 2 for an empty source with samples to
// fill, and 5 without an event.
VELMORA_API int fastBilinearInter_8U(const uint8_t* src, uint8_t* dst, int height, int width,
                                     int up, int down);
VELMORA_API int fastBilinearInter_32I(const int32_t* src, int32_t* dst, int height, int width,
                                      int up, int down);

// Their workers.
VELMORA_API void* thread_fast_bilinear_8U(void* job);
VELMORA_API void* thread_fast_bilinear_32I(void* job);

// Write the destination rows row0 .. row1 - 1, and no others; `dst` is the whole plane.
VELMORA_API void fast_bilinear_8U(const uint8_t* src, int src_height, int src_width, uint8_t* dst,
                                  int dst_height, int dst_width, int up, int down, int row0,
                                  int row1);
VELMORA_API void fast_bilinear_32I(const int32_t* src, int src_height, int src_width, int32_t* dst,
                                   int dst_height, int dst_width, int up, int down, int row0,
                                   int row1);
