// Scharr derivatives in blocks around points, with the values of calcSharrDeriv_opt.
#pragma once

#include <cstdint>

#include "kpr/core/types.h"
#include "platform/buffer.h"

// Writes the cells of dst within win.height / 2 + 1 of each point, and no others. The points are in
// level 0's coordinates, and src is level `level`. dst is created unless it has the source's size
// and two 16-bit channels. Returns 4 without memory and 5 without an event.
VELMORA_API int calcPtsDeriv_opt(void* memory, const ivx::Mat& src, ivx::Mat& dst,
                                 std::vector<ivx::Point2f>& points, ivx::Size win, int level);
VELMORA_API void* thread_calc_ptsderi(void* job);

namespace velmora {

// Every point has a block of its own, so no two workers ever write one cell, and 200 points take
// 400 kB where the derivative image of a 12-megapixel frame would take 48 MB.
class DerivativeBlocks {
 public:
  // Derives the blocks of `size` cells with the given top left corners; `window` is only checked.
  // `border` continues the derivatives beyond the source, with zeros where it names no cell.
  [[nodiscard]] int derive(void* memory, const ivx::Mat& source,
                           const std::vector<ivx::Point>& corners, ivx::Size size, ivx::Size window,
                           int border);

  Plane<int16_t> operator[](int index) const {
    return cells_.plane().rows(index * height_, (index + 1) * height_);
  }

 private:
  Buffer<int16_t> cells_;
  int height_ = 0;
};

}  // namespace velmora
