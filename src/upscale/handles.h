// The records behind the upscaler's two kinds of handle, and what their functions share.
#pragma once

#include <algorithm>
#include <utility>

#include <velmora/upscaler.h>

#include "platform/buffer.h"
#include "platform/image.h"
#include "platform/record.h"
#include "upscale/upscale_run.h"

namespace velmora {

// In a narrower source, the 8 pixels that a destination may lack would outweigh the factor.
inline constexpr int kMinLearnedWidth = 9;

// Null without memory.
template <class Record>
OwnedRecord<Record> create_handle(void* memory, int src_width, int src_height, int dst_width,
                                  int dst_height) {
  OwnedRecord<Record> record = create_record<Record>(memory);
  if (!record) return nullptr;
  record->src_width = src_width;
  record->src_height = src_height;
  record->dst_width = dst_width;
  record->dst_height = dst_height;
  return record;
}

template <class Record>
void release_handle(void** handle) {
  if (handle && *handle) DestroyRecord{}(static_cast<Record*>(std::exchange(*handle, nullptr)));
}

inline bool has_size(const Image& image, int width, int height) {
  return image.width == width && image.height == height;
}

// Whether every plane that a run reads or writes is there, with room for its rows.
inline bool planes_match(const Image& source, const Image& destination) {
  const auto usable = [](Plane<uint8_t> plane) { return plane.empty() || is_usable(plane); };
  if (!usable(luma_of(source)) || !usable(luma_of(destination))) return false;
  if (!is_yuv420(source.format)) return true;
  const Planes from(source), to(destination);
  return is_yuv420(destination.format) && from.count() == to.count() &&
         std::ranges::all_of(from, usable) && std::ranges::all_of(to, usable);
}

}  // namespace velmora

struct _tag_VOR_NX_HANDLE {
  void* memory = nullptr;
  int src_width = 0;
  int src_height = 0;
  int dst_width = 0;
  int dst_height = 0;
  uint32_t format = 0;
  int factor = 0;
  const int16_t* table = nullptr;
  int aligned_width = 0;  // the source's, rounded up to 4: the edge map's pitch
  velmora::Buffer<uint8_t> texture;
  velmora::Buffer<uint8_t> edges;
  velmora::Buffer<uint8_t> rows_below;  // empty unless the destination cuts rows off
  void* block = nullptr;

  velmora::UpscaleRun luma_run(const velmora::Image& src, const velmora::Image& dst) const {
    return {velmora::luma_of(src), velmora::luma_of(dst), factor, table, edges.plane(),
            texture.plane(),       rows_below.plane()};
  }
};

struct _tag_VOR_HANDLE {
  void* memory = nullptr;
  int src_width = 0;
  int src_height = 0;
  int dst_width = 0;
  int dst_height = 0;
  float scale_x = 0;
  float scale_y = 0;
  velmora::OwnedImage intermediate;  // the enlarged luma, unless that goes straight to the output
  velmora::OwnedRecord<_tag_VOR_NX_HANDLE> learned_stage;  // null if the source is only resampled
  void* block = nullptr;
};
