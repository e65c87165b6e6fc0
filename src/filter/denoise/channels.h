// What the denoise walks in an image: its planes in order, and the channels that share each.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "platform/image.h"

namespace velmora {

// One byte of every group of `stride` in a row.
struct Channel {
  bool chroma = false;
  int stride = 1;  // 1, 2 or 4
  int offset = 0;
  int row_step = 1;  // 2 for packed chroma, whose even rows stand for the odd ones too

  // Between a row of `count` groups and the channel's samples side by side.
  void extract(const uint8_t* row, uint8_t* samples, int count) const;
  void insert(const uint8_t* samples, uint8_t* row, int count) const;
};

struct ChannelPlane {
  Plane<uint8_t> bytes;      // of full-height chroma, the even rows only
  bool half_height = false;  // a chroma plane
  bool doubled = false;      // full-height chroma: each row is copied to the one below it
  int progress_weight = 1;   // what a stripe counts for
  int channel_count = 0;
  std::array<Channel, 3> all_channels{};

  void add(const Channel& channel) { all_channels[channel_count++] = channel; }
  std::span<const Channel> channels() const { return std::span(all_channels).first(channel_count); }
};

// Planes that have nothing to denoise are empty.
using ChannelPlanes = std::array<ChannelPlane, 3>;

ChannelPlanes channel_planes(const Image& image, bool with_luma);

}  // namespace velmora
