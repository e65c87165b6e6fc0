// Bicubic resizing of planes of 10-bit samples in 16-bit words. Corner lies on corner.
#pragma once

#include <cstdint>

#include <velmora/types.h>

// Where a destination column falls in the source.
struct _tag_RESIZEALPHA {
  int16_t index;
  uint16_t fraction;  // 0..1024
};

// Fills 1025 pairs of Q10 weights: pair k for the taps at k / 1024 and at 1 + k / 1024 pixels.
VELMORA_API void InitCubicCoeffTab(int32_t* weights);

// Writes the destination's rows first_row .. end_row - 1, as far as it has them. Steps are in
// samples. The columns inner_start .. inner_end - 1 have all four taps inside the source. Each of
// the four row buffers holds a destination row.
VELMORA_API void Resize_Bicubic_8u_C1(const uint16_t* source, int source_width, int source_height,
                                      int source_step, uint16_t* destination, int width, int height,
                                      int destination_step, int inner_start, int inner_end,
                                      const _tag_RESIZEALPHA* columns, const int32_t* weights,
                                      int32_t** row_buffers, int first_row, int end_row);

// Resizes planes 0 to 2, which all have pitch 0, whatever the format. Unless the sizes are equal,
// returns 2 when a side is 4 or less, 3 for a source wider than 32767, and 4 without memory.
VELMORA_API int RGB_ReSize(void* memory, __tag_NOPX_OFFSCREEN* source,
                           __tag_NOPX_OFFSCREEN* destination);
