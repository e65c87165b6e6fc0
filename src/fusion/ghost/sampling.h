// What the ghost detection's luma warp and its chroma check share.
#pragma once

#include <algorithm>

#include "kpr/core/types.h"
#include "kpr/imgproc/fixed_affine.h"

namespace velmora {

// The values of a 2 x 3 matrix of floats.
inline cv::Matx23f affine_of(const ivx::Mat& matrix) {
  const float* x = matrix.ptr<float>(0);
  const float* y = matrix.ptr<float>(1);
  return {x[0], x[1], x[2], y[0], y[1], y[2]};
}

// A position of exactly 0 is not interpolated here.
inline bool strictly_inside(const AffineCursor& cursor, int width, int height) {
  return cursor.x > 0 && cursor.y > 0 && cursor.inside(width, height);
}

inline int nearest_index(int64_t index, int length) {
  return static_cast<int>(std::clamp<int64_t>(index, 0, length - 1));
}

}  // namespace velmora
