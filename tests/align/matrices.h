// Matrices for the tests of tracking.
#pragma once

#include "kpr/core/border.h"
#include "support/matrices.h"

namespace velmora::test {

inline ivx::Mat random_matrix(int width, int height, int channels = 1) {
  // The size is the seed, so a second call for the same size gives equal pixels, which tests use
  // as an untouched copy.
  Random random(width * 1000 + height);
  return random_matrix({width, height}, random, channels);
}

// The scene, after it has moved by `motion`.
inline ivx::Mat scene_matrix(int width, int height, const Homography& motion = {}) {
  return scene_matrix({width, height}, motion.inverse());
}

// Reads 8-bit pixels and mirrors without repeating the edge, so x = -1 gives column 1.
inline int reflected(const ivx::Mat& image, int x, int y, int channel = 0) {
  return image.ptr(border_index(y, image.rows, ivx::BORDER_REFLECT_101),
                   border_index(x, image.cols, ivx::BORDER_REFLECT_101))[channel];
}

// Ix (axis 0) or Iy (axis 1).
inline int scharr_at(const ivx::Mat& image, int x, int y, int axis, int channel = 0) {
  int sum = 0;
  for (const int across : {-1, 0, 1}) {
    const auto at = [&](int along) {
      return axis == 0 ? reflected(image, x + along, y + across, channel)
                       : reflected(image, x + across, y + along, channel);
    };
    // Weights of 3, 10 and 3 over a distance of two pixels turn a slope of 1 per pixel into 16 * 2
    // = 32.
    sum += (across == 0 ? 10 : 3) * (at(1) - at(-1));
  }
  return sum;
}

}  // namespace velmora::test
