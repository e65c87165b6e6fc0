/*
 * Describes an image as planes of interleaved channels and moves one channel's bytes between a row
 * and a contiguous sample array. channel_planes picks strides, offsets and row handling from the
 * image's layout. The denoise then calls extract and insert on each channel, and they choose a
 * word type by the stride.
 */
#include "filter/denoise/channels.h"

#include <bit>
#include <cstring>

namespace velmora {
namespace {

// A group is handled as one word, so that the loops move whole vectors.
static_assert(std::endian::native == std::endian::little);

template <class Group>
void extract_byte(const uint8_t* __restrict row, uint8_t* __restrict samples, int count,
                  int offset) {
  row += offset;
  for (int x = 0; x < count; ++x, row += sizeof(Group)) samples[x] = *row;
}

// Rewrites whole groups, so channels of one row must not be inserted from two threads at once.
// With 16-bit groups and offset 1, unit is 0x0100 and others 0x00FF: sample 0xAB turns 0x1234 into
// 0xAB34.
template <class Group>
void insert_byte(const uint8_t* __restrict samples, uint8_t* __restrict row, int count,
                 int offset) {
  const Group unit = Group{1} << 8 * offset, others = ~(unit * 0xFF);
  for (int x = 0; x < count; ++x, row += sizeof(Group)) {
    Group group;
    std::memcpy(&group, row, sizeof group);
    group = (group & others) | samples[x] * unit;
    std::memcpy(row, &group, sizeof group);
  }
}

}  // namespace

void Channel::extract(const uint8_t* row, uint8_t* samples, int count) const {
  switch (stride) {
    case 2: return extract_byte<uint16_t>(row, samples, count, offset);
    case 4: return extract_byte<uint32_t>(row, samples, count, offset);
    default: std::memcpy(samples, row, count);
  }
}

void Channel::insert(const uint8_t* samples, uint8_t* row, int count) const {
  switch (stride) {
    case 2: return insert_byte<uint16_t>(samples, row, count, offset);
    case 4: return insert_byte<uint32_t>(samples, row, count, offset);
    default: std::memcpy(row, samples, count);
  }
}

ChannelPlanes channel_planes(const Image& image, bool with_luma) {
  const Planes planes(image);
  const Layout& layout = planes.layout();
  ChannelPlanes result;

  if (layout.pixel_bytes == 2) {
    const int luma = image.format == VELMORA_FORMAT_UYVY ? 1 : 0;
    result[0].bytes = planes[0];
    // Luma goes first because the denoise sizes its blocks by the stride of a plane's first
    // channel, and stride 2 gives more samples than chroma's 4.
    if (with_luma) result[0].add({.stride = 2, .offset = luma});
    for (const int offset : {1 - luma, 3 - luma}) {
      result[0].add({.chroma = true, .stride = 4, .offset = offset, .row_step = 2});
    }
    return result;
  }

  if (with_luma) {
    // The weight has to agree with stripe_total, which counts a luma stripe once per chroma plane.
    result[0] = {.bytes = planes[0], .progress_weight = layout.chroma_planes};
    result[0].add({});
  }
  for (int i = 1; i < planes.count(); ++i) {
    ChannelPlane& plane = result[i];
    plane = {.bytes = planes[i], .half_height = true, .doubled = layout.chroma_row_step == 1};
    if (plane.doubled) {
      // Half the height at twice the pitch leaves the even rows: 1080 rows become 540, and row 1
      // is the former row 2.
      plane.bytes.height /= 2;
      plane.bytes.pitch *= 2;
    }
    for (int offset = 0; offset < layout.chroma_channels; ++offset) {
      plane.add({.chroma = true, .stride = layout.chroma_channels, .offset = offset});
    }
  }
  return result;
}

}  // namespace velmora
