// What the two weighted fusions share: the output as 8 x 8 blocks, where those lie in the
// reference frame, and the buffers that the frames are warped into.
#pragma once

#include "context/context.h"
#include "fusion/block_warp.h"
#include "platform/band.h"
#include "platform/result.h"

namespace velmora {

inline constexpr int kBlocksPerSide = 8;
inline constexpr int kBlockCount = kBlocksPerSide * kBlocksPerSide;
inline constexpr int kBlockMultiple = 4;

// Blocks are numbered row by row. Their sizes are multiples of 4, and so 0 in an output below 32
// pixels, but for those of the last column and row, which take the rest. The last is the largest.
constexpr Rect block_of(int width, int height, int number, int per_side = kBlocksPerSide) {
  const Band columns = band_of(width, per_side, number % per_side, kBlockMultiple);
  const Band rows = band_of(height, per_side, number / per_side, kBlockMultiple);
  return rect_of(columns, rows);
}

// One axis of the map from output pixels to those of the reference frame.
class Zoom {
 public:
  // An axis whose crop has no extent shows the whole frame.
  Zoom(int crop_begin, int crop_end, int frame_size, int output_size)
      : origin_(crop_begin),
        scale_(static_cast<float>(crop_end == crop_begin ? frame_size : crop_end - crop_begin) /
               static_cast<float>(output_size)) {}

  float scale() const { return scale_; }
  float operator()(int position) const { return origin_ + static_cast<float>(position) * scale_; }

 private:
  float origin_;
  float scale_;
};

inline Zoom zoom_across(const Rect& crop, const Image& frame, const Image& output) {
  return {crop.left, crop.right, frame.width, output.width};
}

inline Zoom zoom_down(const Rect& crop, const Image& frame, const Image& output) {
  return {crop.top, crop.bottom, frame.height, output.height};
}

// Returns 0 if a burst and its output are fit for a fusion, else 2 or 3.
inline int check_burst(const Image& output, int reference, int count) {
  if (count > kMaxFrames || reference < 0 || reference >= count) return kInvalidArgument;
  if (output.width < 2 || output.height < 2) return kInvalidArgument;
  return is_yuv420(output.format) ? kOk : kUnsupported;
}

// An image and a set of local matrices for each frame, freed on every path.
class BlockFrames {
 public:
  BlockFrames() = default;
  BlockFrames(const BlockFrames&) = delete;
  BlockFrames& operator=(const BlockFrames&) = delete;
  ~BlockFrames() {
    for (Image& image : images_) FreeOffscreenMemory(memory_, &image);
  }

  // Once, for the largest window. A frame's matrices take `matrix_values` floats.
  [[nodiscard]] int allocate(void* memory, int count, int width, int height, uint32_t format,
                             int64_t matrix_values) {
    memory_ = memory;
    values_ = Buffer<float>(memory, count, matrix_values);
    if (!values_) return kOutOfMemory;
    for (int i = 0; i < count; ++i) matrices_[i] = values_.row(i);
    return Multi_Image_Alloc(memory, images_.data(), count, width, height, format);
  }

  void set_size(int width, int height) {
    for (Image& image : images_) {
      image.width = width;
      image.height = height;
    }
  }

  Image* images() { return images_.data(); }
  float** matrices() { return matrices_.data(); }

 private:
  void* memory_ = nullptr;
  PerFrame<Image> images_{};
  Buffer<float> values_;
  PerFrame<float*> matrices_{};
};

}  // namespace velmora
