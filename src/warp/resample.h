// The tables behind Image_Warp's resizes.
#pragma once

#include <cstdint>

#include <velmora/types.h>

// The entries are those of table_entry.h. A position below 0 samples the first pixel, and one at or
// beyond the last pixel samples that.
struct _tag_OPT_BLPARAM {
  uint32_t* xTable;   // an entry for each destination column
  uint32_t* yTable;   // and for each row
  int32_t* lineBuf;   // room for two interpolated rows, for a caller that works row by row
  int32_t firstTail;  // the first column that reaches the source's last one, or else the width
};

// Builds the tables for pixel (x, y) at (start_x + x * step_x, start_y + y * step_y), in place of
// any that the record, zeroed at first, holds. Returns 0, or with everything freed: 4 without
// memory, 2 for an empty source, 3 for one with a side above 65536.
VELMORA_API int img_resize_init_bl(void* memory, int width, int height, int source_width,
                                   int source_height, float step_x, float step_y, float start_x,
                                   float start_y, int channels, _tag_OPT_BLPARAM* tables);

// Frees what the record holds, and clears its pointers.
VELMORA_API void img_resize_uninit_bl(void* memory, _tag_OPT_BLPARAM* tables);
