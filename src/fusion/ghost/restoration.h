// Packing the frames' masks into the ghost map.
//
// The map has the frames' size and one 16-bit word a pixel, with its pitch counted in words. Bit j
// says that frame j shows a ghost there. It must start as zeros, and only an active crop of it is
// written. A mask marks a ghost with a value above 1; the reference's is never read.
#pragma once

#include <cstdint>

#include <velmora/types.h>

// Enlarges half-size masks 2:1, or in big-zoom mode copies from masks of the centre window. A null
// map is left alone. Always 0.
VELMORA_API int ghost_map_restor(__tag_NOPX_OFFSCREEN* map, __tag_NOPX_OFFSCREEN** masks, int count,
                                 int reference, long crop_active, long big_zoom,
                                 const __tag_rect* crop);

// The enlargement, in four stripes on as many threads. Pixels at even offsets from the region's
// corner come from the masks, and those between them get the bits of both their neighbours.
VELMORA_API void ghost_map_restor_stripes(__tag_NOPX_OFFSCREEN* map, __tag_NOPX_OFFSCREEN** masks,
                                          int count, int reference, long crop_active,
                                          const __tag_rect* crop);

// Fills the columns [left, right) of row y in that way.
VELMORA_API void ghost_map_restor_fill_row(uint16_t* plane, int pitch, __tag_NOPX_OFFSCREEN** masks,
                                           int count, int reference, int y, int left, int right);

// One stripe. Its last row, unless it comes from the masks, repeats the one above.
struct _tag_GHOSTRESTORTHREAD {
  int index;
  int result;
  __tag_NOPX_OFFSCREEN** masks;
  __tag_NOPX_OFFSCREEN* map;
  int first_row;
  int end_row;
  int left;
  int right;
  int count;
  int reference;

  int run() const;
};

// Takes a _tag_GHOSTRESTORTHREAD.
VELMORA_API void* thread_ghost_map_restor_UpLinear2x(void* record);
