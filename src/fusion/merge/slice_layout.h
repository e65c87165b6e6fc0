// The scale slice: some output rows, in which a pixel holds one sample of each frame side by side.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/image.h"

namespace velmora::merge {

inline constexpr int kSliceFractionBits = 16;  // source positions are 16.16
inline constexpr int kSliceOne = 1 << kSliceFractionBits;

// Rows come in pairs. For each pair of columns, the even row has four groups of samples: luma of
// both columns, then first and second chroma. The odd row has one group of luma for each column.
struct SliceRow {
  uint8_t* data;
  int count;  // frames in a group
  bool has_chroma;

  uint8_t* luma(int x) const { return data + (has_chroma ? x + (x & ~1) : x) * count; }
  // Of the pair that starts at the even column x.
  uint8_t* chroma(int x, int channel) const { return data + (2 * x + 2 + channel) * count; }
};

constexpr int64_t slice_pitch(int count, int width) { return int64_t{2} * count * width; }

// One of the three kinds of sample of a 4:2:0 image, whether it has a plane to itself or not.
struct Channel {
  uint8_t* data;
  int width;  // in samples
  int height;
  int pitch;
  int step;

  uint8_t& at(int x, int y) const { return data[std::ptrdiff_t{y} * pitch + x * step]; }
};

inline Channel luma_channel(const Image& image) {
  return {image.plane[0], image.width, image.height, image.pitch[0], 1};
}

inline Channel chroma_channel(const Image& image, int channel) {
  const int width = image.width / 2, height = image.height / 2;
  if (image.format == VELMORA_FORMAT_I420) {
    return {image.plane[1 + channel], width, height, image.pitch[1 + channel], 1};
  }
  return {image.plane[1] + channel, width, height, image.pitch[1], 2};
}

}  // namespace velmora::merge
