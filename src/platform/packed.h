// Packed 4:2:2 pixels to two-plane 4:2:0 and back, in place or between two buffers.
#pragma once

#include "platform/arithmetic.h"
#include "platform/image.h"

// Each chroma row is the mean of two packed rows' chroma; at an odd height the last row gives only
// its luma. The two images may start at one address.
// Returns 2 when their heights differ, and 4 when converting in place finds no working memory.
VELMORA_API int Img_Color_Convert(void* memory, __tag_NOPX_OFFSCREEN* packed,
                                  __tag_NOPX_OFFSCREEN* two_plane);

// The way back: odd rows get the mean of the chroma above and below them, and the last row of an
// odd height the chroma of the pair above it. Returns 2 unless the formats are 0x801 and 0x501, or
// for a single row, which has no chroma to give; 4 as above.
VELMORA_API int Img_Color_InvConvert(void* memory, __tag_NOPX_OFFSCREEN* two_plane,
                                     __tag_NOPX_OFFSCREEN* packed);

namespace velmora {

constexpr int two_plane_pitch(int width) { return round_up(width, 4); }

// Whether a packed image's buffer, which may end with its last pixel, can hold its two-plane form.
constexpr bool two_plane_view_fits(const Image& packed) {
  const int64_t rows = packed.height + packed.height / 2;
  return (rows - 1) * two_plane_pitch(packed.width) + packed.width <=
         int64_t{packed.height - 1} * packed.pitch[0] + 2 * packed.width;
}

// The two-plane image that takes a packed one's place in its buffer.
inline Image two_plane_view(const Image& packed) {
  Image view = packed;
  view.format = VELMORA_FORMAT_NV12;
  view.pitch[0] = view.pitch[1] = two_plane_pitch(packed.width);
  view.plane[1] = luma_of(view).row(view.height);
  return view;
}

}  // namespace velmora
