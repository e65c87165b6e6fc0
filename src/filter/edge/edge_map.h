// A reduced map of where a plane has edges.
#pragma once

#include <velmora/types.h>

#include "warp/bilinear_resize.h"

// Reduces the plane by `factor`, rounding its size up, and marks the pixels whose neighbours on
// either axis differ by more than `threshold`. The map is 255 where most of 3 x 3 pixels are
// marked, else 0, as are its border and its last row but one. The caller frees it with MMemFree.
// Returns 0, 2 for an empty plane or a factor below 1, 3 for a side above 65536, 4 without memory.
VELMORA_API int CalcEdgeMap(void* memory, uint8_t* src, int width, int height, int pitch,
                            int factor, int threshold, uint8_t** edge_map, int* map_width,
                            int* map_height, int* map_pitch);

// One of the map's eight bands.
struct _tag_EDGEMAPTHREAD {
  int index;
  velmora::Plane<const uint8_t> source;
  velmora::Plane<uint8_t> map;
  int first_row;
  int end_row;
  int threshold;
  uint8_t* scratch;  // twice the band's rows and four more, at the map's pitch
  _tag_BLPARAM* tables;
  int result = VELMORA_OK;

  int run() const;
};

VELMORA_API void* thread_calc_edagemap(void* band);
