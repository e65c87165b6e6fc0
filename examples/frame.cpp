/*
 * Converts RGB pictures to NV21 and back within a single block of bytes. Rows of luma come first,
 * then half as many rows of V and U pairs, all `width_` bytes long. Both conversions and the
 * descriptor compute their offsets from this layout, so they have to change together.
 */
#include "frame.h"

Frame::Frame(int width, int height)
    : width_(width), height_(height), bytes_(size_t{3} * width * height / 2) {}

// Full-range BT.601, as in JPEG. Each 2 x 2 pixels share their mean chroma, V first.
Frame::Frame(const Picture& picture) : Frame(picture.width & ~1, picture.height & ~1) {
  for (int top = 0; top < height_; top += 2) {
    for (int left = 0; left < width_; left += 2) {
      // Both start at the neutral 128, and each of the four pixels adds a quarter of its colour
      // difference.
      float v = 128, u = 128;
      for (const int y : {top, top + 1}) {
        for (const int x : {left, left + 1}) {
          const uint8_t* rgb = &picture.at(x, y);
          const float luma = 0.299f * rgb[0] + 0.587f * rgb[1] + 0.114f * rgb[2];
          bytes_[y * width_ + x] = to_byte(luma);
          v += (rgb[0] - luma) / 1.402f / 4;
          u += (rgb[2] - luma) / 1.772f / 4;
        }
      }
      uint8_t* chroma = &bytes_[(height_ + top / 2) * width_ + left];
      chroma[0] = to_byte(v);
      chroma[1] = to_byte(u);
    }
  }
}

__tag_NOPX_OFFSCREEN Frame::descriptor() {
  // The descriptor points into this frame, so it is valid only while the frame lives.
  uint8_t* luma = bytes_.data();
  return {VELMORA_FORMAT_NV21, width_, height_, {luma, luma + width_ * height_}, {width_, width_}};
}

Picture Frame::to_picture() const {
  return draw(width_, height_, [&](int x, int y) {
    const uint8_t* chroma = &bytes_[(height_ + y / 2) * width_ + (x & ~1)];
    const float luma = bytes_[y * width_ + x], v = chroma[0] - 128, u = chroma[1] - 128;
    return Colour{luma + 1.402f * v, luma - 0.714f * v - 0.344f * u, luma + 1.772f * u};
  });
}
