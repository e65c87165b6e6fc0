// Image descriptors: their formats, their planes, views of them, and images that own their pixels.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <utility>

#include <velmora/types.h>

#include "platform/plane.h"

// Allocates all planes in one block, at the size rounded down to even. A pitch of 0 asks for the
// row's bytes rounded up to 4. Returns 2 for a null image, a size that is not positive or a pitch
// shorter than its row, 3 for an unknown format, and 4, with plane 0 null, without memory.
VELMORA_C_API int AllocOffscreenMemory(void* memory, int width, int height, uint32_t format,
                                       __tag_NOPX_OFFSCREEN* image, int pitch0, int pitch1);

// Frees an image of AllocOffscreenMemory and clears its plane 0. Null in either place is ignored.
VELMORA_C_API void FreeOffscreenMemory(void* memory, __tag_NOPX_OFFSCREEN* image);

// Copies the pixels, not the padding. Returns 2 unless size and format match, 3 for an unknown one.
VELMORA_C_API int CopyImageData(__tag_NOPX_OFFSCREEN* destination, __tag_NOPX_OFFSCREEN* source);

namespace velmora {

using Image = __tag_NOPX_OFFSCREEN;

// How a pixel format spreads over planes.
struct Layout {
  int pixel_bytes = 1;      // in plane 0: 2 for the packed formats
  int chroma_planes = 0;    // planes after plane 0, all at half the luma's width
  int chroma_channels = 1;  // samples side by side in a chroma plane
  int chroma_row_step = 2;  // luma rows to a chroma row
};

constexpr std::optional<Layout> layout_of(uint32_t format) {
  switch (format) {
    case VELMORA_FORMAT_YUYV:
    case VELMORA_FORMAT_UYVY: return Layout{.pixel_bytes = 2};
    case VELMORA_FORMAT_I420: return Layout{.chroma_planes = 2};
    case VELMORA_FORMAT_I422: return Layout{.chroma_planes = 2, .chroma_row_step = 1};
    case VELMORA_FORMAT_GREY: return Layout{};
    case VELMORA_FORMAT_NV12:
    case VELMORA_FORMAT_NV21: return Layout{.chroma_planes = 1, .chroma_channels = 2};
    case VELMORA_FORMAT_NV16:
    case VELMORA_FORMAT_NV61:
      return Layout{.chroma_planes = 1, .chroma_channels = 2, .chroma_row_step = 1};
    default: return std::nullopt;
  }
}

// The three formats that the pipeline works in.
constexpr bool is_yuv420(uint32_t format) {
  return format == VELMORA_FORMAT_I420 || format == VELMORA_FORMAT_NV12 ||
         format == VELMORA_FORMAT_NV21;
}

// Plane 0 of an image that is not packed.
inline Plane<uint8_t> luma_of(const Image& image) {
  return {image.plane[0], image.width, image.height, image.pitch[0]};
}

// Whether a host's plane can be worked on. Kernels reach a few dozen rows from a pixel with an int
// offset, which bounds the pitch.
inline bool is_usable(Plane<uint8_t> plane) {
  constexpr int kMaxPitch = 1 << 24;
  return plane.data && plane.pitch >= plane.width && plane.pitch <= kMaxPitch;
}

// An image's planes, with their widths in bytes: luma (or the packed pixels) first, then chroma.
// An unknown format counts as one plane.
class Planes {
 public:
  explicit Planes(const Image& image) : layout_(layout_of(image.format).value_or(Layout{})) {
    planes_[0] = luma_of(image);
    planes_[0].width *= layout_.pixel_bytes;
    for (int i = 1; i < count(); ++i) {
      planes_[i] = {image.plane[i], image.width * layout_.chroma_channels / 2,
                    image.height / layout_.chroma_row_step, image.pitch[i]};
    }
  }

  const Layout& layout() const { return layout_; }
  int count() const { return 1 + layout_.chroma_planes; }

  // The samples side by side in plane `index`: 2 in interleaved chroma, else 1.
  int channels(int index) const { return index == 0 ? 1 : layout_.chroma_channels; }

  Plane<uint8_t> operator[](int index) const { return planes_[index]; }
  const Plane<uint8_t>* begin() const { return planes_.data(); }
  const Plane<uint8_t>* end() const { return begin() + count(); }

 private:
  Layout layout_;
  std::array<Plane<uint8_t>, 3> planes_;
};

// A descriptor of `rect` inside the image. Its chroma starts at the sample that holds the corner.
inline Image view_of(const Image& image, const Rect& rect) {
  const Planes planes(image);
  const Layout& layout = planes.layout();
  Image view = image;
  view.width = width_of(rect);
  view.height = height_of(rect);
  view.plane[0] = planes[0].row(rect.top) + rect.left * layout.pixel_bytes;
  for (int i = 1; i < planes.count(); ++i) {
    view.plane[i] =
        planes[i].row(rect.top / layout.chroma_row_step) + rect.left / 2 * layout.chroma_channels;
  }
  return view;
}

// A one-plane descriptor of a plane.
inline Image grey_image(Plane<uint8_t> plane) {
  return {VELMORA_FORMAT_GREY, plane.width, plane.height, {plane.data}, {plane.pitch}};
}

// An image of AllocOffscreenMemory, freed on every path. Where it tests false, result() says why.
class [[nodiscard]] OwnedImage {
 public:
  OwnedImage() = default;
  OwnedImage(void* memory, int width, int height, uint32_t format, int pitch0 = 0, int pitch1 = 0)
      : memory_(memory),
        result_(AllocOffscreenMemory(memory, width, height, format, &image_, pitch0, pitch1)) {}
  OwnedImage(OwnedImage&& other) noexcept { *this = std::move(other); }
  OwnedImage& operator=(OwnedImage&& other) noexcept {
    std::swap(memory_, other.memory_);
    std::swap(image_, other.image_);
    std::swap(result_, other.result_);
    return *this;
  }
  ~OwnedImage() { FreeOffscreenMemory(memory_, &image_); }

  explicit operator bool() const { return result_ == VELMORA_OK; }
  int result() const { return result_; }

  Image* get() { return &image_; }
  Image* operator->() { return &image_; }
  const Image* operator->() const { return &image_; }
  Image& operator*() { return image_; }
  const Image& operator*() const { return image_; }

 private:
  void* memory_ = nullptr;
  Image image_{};
  int result_ = VELMORA_INVALID_ARGUMENT;
};

}  // namespace velmora
