#include "platform/packed.h"

#include <algorithm>

#include "platform/buffer.h"
#include "platform/result.h"

using namespace velmora;

namespace {

// In place, the luma row never starts after the packed one, so going forward loses nothing.
void unpack_luma(const uint8_t* packed, uint8_t* luma, int width) {
  for (int x = 0; x < width; ++x) luma[x] = packed[2 * x];
}

void unpack_chroma(const uint8_t* upper, const uint8_t* lower, uint8_t* __restrict chroma,
                   int width) {
  for (int x = 0; x < width; ++x) chroma[x] = (upper[2 * x + 1] + lower[2 * x + 1] + 1) >> 1;
}

void pack_row(const uint8_t* luma, const uint8_t* chroma_above, const uint8_t* chroma_below,
              uint8_t* __restrict packed, int width) {
  for (int x = 0; x < width; ++x) {
    packed[2 * x] = luma[x];
    packed[2 * x + 1] = (chroma_above[x] + chroma_below[x] + 1) >> 1;
  }
}

}  // namespace

int Img_Color_Convert(void* memory, Image* packed, Image* two_plane) {
  if (packed->height != two_plane->height) return kInvalidArgument;
  const Plane<const uint8_t> source = Planes(*packed)[0];
  const Planes target(*two_plane);
  const int width = two_plane->width;

  // In place, the chroma plane covers packed rows that are still to be read.
  Plane<uint8_t> chroma = target[1];
  Buffer<uint8_t> work;
  if (source.data == target[0].data) {
    work = Buffer<uint8_t>(memory, chroma.height, width);
    if (!work) return kOutOfMemory;
    chroma = work.plane();
  }

  for (int pair = 0; pair < chroma.height; ++pair) {
    const int y = 2 * pair;
    unpack_chroma(source.row(y), source.row(y + 1), chroma.row(pair), width);
    unpack_luma(source.row(y), target[0].row(y), width);
    unpack_luma(source.row(y + 1), target[0].row(y + 1), width);
  }
  // An odd height leaves a last row without a partner: it gives its luma and no chroma.
  for (int y = 2 * chroma.height; y < target[0].height; ++y) {
    unpack_luma(source.row(y), target[0].row(y), width);
  }
  copy_plane(chroma, target[1]);
  return kOk;
}

int Img_Color_InvConvert(void* memory, Image* two_plane, Image* packed) {
  if (two_plane->format != VELMORA_FORMAT_NV12 || packed->format != VELMORA_FORMAT_YUYV) {
    return kInvalidArgument;
  }
  const Planes source(*two_plane);
  const Plane<uint8_t> target = Planes(*packed)[0];
  const int width = two_plane->width;
  if (source[1].empty() && !source[0].empty()) return kInvalidArgument;  // no chroma to pack

  // In place, the packed rows cover the chroma plane, and the first two cover their own luma.
  Plane<uint8_t> chroma = source[1];
  Plane<uint8_t> top_luma = source[0].rows(0, std::min(source[0].height, 2));
  Buffer<uint8_t> work;
  if (source[0].data == target.data) {
    work = Buffer<uint8_t>(memory, chroma.height + top_luma.height, width);
    if (!work) return kOutOfMemory;
    const Plane<uint8_t> saved = work.plane();
    top_luma = saved.rows(chroma.height, saved.height);
    chroma = saved.rows(0, chroma.height);
    copy_plane(source[0].rows(0, top_luma.height), top_luma);
    copy_plane(source[1], chroma);
  }

  // At an odd height, the last row takes the chroma of the row pair above it.
  for (int y = source[0].height - 1; y >= 0; --y) {
    const uint8_t* luma = y < top_luma.height ? top_luma.row(y) : source[0].row(y);
    pack_row(luma, chroma.clamped_row(y / 2), chroma.clamped_row((y + 1) / 2), target.row(y),
             width);
  }
  return kOk;
}
