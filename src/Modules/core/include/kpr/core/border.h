// The vision library's border codes, which are not OpenCV's.
#pragma once

#include <opencv2/core.hpp>

namespace ivx {

enum BorderType {
  BORDER_REPLICATE = 0,
  BORDER_CONSTANT = 1,
  BORDER_REFLECT = 2,
  BORDER_WRAP = 3,
  BORDER_REFLECT_101 = 4,
  BORDER_TRANSPARENT = 5,
  BORDER_ISOLATED = 16,  // a flag: a view does not look at its parent's pixels
};

}  // namespace ivx

namespace velmora {

// OpenCV's code for one of ours, with the isolated flag kept. Only the first two are swapped.
constexpr int to_opencv_border(int border) {
  const int isolated = border & ivx::BORDER_ISOLATED;
  switch (border - isolated) {
    case ivx::BORDER_REPLICATE: return cv::BORDER_REPLICATE | isolated;
    case ivx::BORDER_CONSTANT: return cv::BORDER_CONSTANT | isolated;
    default: return border;
  }
}

// Whether the code says which pixel, or a constant, stands outside an image. OpenCV's
// borderInterpolate and copyMakeBorder throw on any other.
constexpr bool is_extrapolating_border(int border) {
  const int mode = border & ~ivx::BORDER_ISOLATED;
  return mode >= ivx::BORDER_REPLICATE && mode <= ivx::BORDER_REFLECT_101;
}

// The index in 0 .. length - 1 that stands for `position`, or -1 where no pixel does.
inline int border_index(int position, int length, int border) {
  if (position >= 0 && position < length) return position;
  if (length <= 0 || !is_extrapolating_border(border)) return -1;
  return cv::borderInterpolate(position, length, to_opencv_border(border & ~ivx::BORDER_ISOLATED));
}

}  // namespace velmora
