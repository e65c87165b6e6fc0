// The part of a rectangle that lies in an image.
#pragma once

#include <algorithm>
#include <cstdint>

#include "kpr/core/types.h"
#include "platform/arithmetic.h"

namespace velmora {

// Unlike OpenCV's intersection it takes any coordinates, and clips each axis on its own: an extent
// that is not positive tells which of them misses the image.
inline cv::Rect clipped_to(const cv::Mat& image, const cv::Rect& rect) {
  const auto extent = [](int64_t start, int length, int limit) {
    return saturate<int>(std::min<int64_t>(start + length, limit) - std::max<int64_t>(start, 0));
  };
  return {std::max(rect.x, 0), std::max(rect.y, 0), extent(rect.x, rect.width, image.cols),
          extent(rect.y, rect.height, image.rows)};
}

}  // namespace velmora
