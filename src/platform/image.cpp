/*
 * Gives an image its planes from a single block, and copies images plane by plane. The allocator
 * derives row lengths and pitches from the format's layout and checks them before it takes memory
 * and fills in the descriptor. Plane 0 is the block's own address and later planes point into the
 * block, so freeing plane 0 releases them all.
 */
#include "platform/image.h"

#include <velmora/memory.h>

#include "platform/buffer.h"
#include "platform/result.h"

using namespace velmora;

namespace {

// Rounds up to a multiple of 4: 10 gives 13 & ~3 = 12, and 12 stays 12.
constexpr int64_t default_pitch(int64_t row_bytes) { return (row_bytes + 3) & ~int64_t{3}; }

}  // namespace

int AllocOffscreenMemory(void* memory, int width, int height, uint32_t format, Image* image,
                         int pitch0, int pitch1) {
  if (!image || width <= 0 || height <= 0) return kInvalidArgument;
  const std::optional<Layout> layout = layout_of(format);
  if (!layout) return kUnsupported;
  width &= ~1;
  height &= ~1;

  const bool interleaved = layout->chroma_channels == 2;
  const int64_t luma_row = int64_t{width} * layout->pixel_bytes;
  const int64_t chroma_row = interleaved ? width : width / 2;
  const int64_t luma_pitch = pitch0 ? pitch0 : default_pitch(luma_row);
  // Interleaved chroma takes over the luma pitch, even one the caller gave. Planar chroma gets its
  // own: a width of 642 gives rows of 321 bytes and a pitch of 324.
  const int64_t chroma_pitch = pitch1        ? pitch1
                               : interleaved ? luma_pitch
                                             : default_pitch(chroma_row);
  if (luma_pitch < luma_row) return kInvalidArgument;
  if (layout->chroma_planes > 0 && chroma_pitch < chroma_row) return kInvalidArgument;

  // Summed in 64 bits, so that the limit is tested before the cast to 32. NV12 at 640x480 with
  // default pitches takes 307200 + 640 * 240 = 460800 bytes.
  const uint64_t luma_size = luma_pitch * height;
  const uint64_t chroma_size = chroma_pitch * (height / layout->chroma_row_step);
  const uint64_t size = luma_size + chroma_size * layout->chroma_planes;
  image->plane[0] = size <= kMaxBlockSize
                        ? static_cast<uint8_t*>(MMemAlloc(memory, static_cast<int32_t>(size)))
                        : nullptr;
  if (!image->plane[0]) return kOutOfMemory;

  image->format = format;
  image->width = width;
  image->height = height;
  image->pitch[0] = static_cast<int32_t>(luma_pitch);
  for (int i = 1; i <= layout->chroma_planes; ++i) {
    image->plane[i] = image->plane[0] + luma_size + (i - 1) * chroma_size;
    image->pitch[i] = static_cast<int32_t>(chroma_pitch);
  }
  if (format == VELMORA_FORMAT_GREY) {
    image->plane[1] = image->plane[2] = nullptr;
    image->pitch[1] = image->pitch[2] = 0;
  }
  return kOk;
}

void FreeOffscreenMemory(void* memory, Image* image) {
  if (image && image->plane[0]) MMemFree(memory, std::exchange(image->plane[0], nullptr));
}

int CopyImageData(Image* destination, Image* source) {
  if (!destination || !source || destination->width != source->width ||
      destination->height != source->height || destination->format != source->format) {
    return kInvalidArgument;
  }
  if (!layout_of(source->format)) return kUnsupported;

  const Planes from(*source), to(*destination);
  // Each side steps by its own pitch, so their padding may differ.
  for (int i = 0; i < from.count(); ++i) copy_plane(from[i], to[i]);
  return kOk;
}
