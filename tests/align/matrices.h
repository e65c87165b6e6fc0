// Matrices for the tests of tracking.
#pragma once

#include "kpr/core/border.h"
#include "kpr/core/matrix.h"
#include "platform/image.h"
#include "support/images.h"
#include "support/scene.h"

namespace velmora::test {

inline ivx::Mat random_matrix(int width, int height, int channels = 1) {
  ivx::Mat matrix(height, width, CV_8UC(channels));
  Random random(width * 1000 + height);
  fill_random(plane_of<uint8_t>(matrix), random);
  return matrix;
}

// The scene, after it has moved by `motion`.
inline ivx::Mat scene_matrix(int width, int height, const Homography& motion = {}) {
  ivx::Mat matrix(height, width, CV_8UC1);
  render_scene(grey_image(plane_of<uint8_t>(matrix)), motion.inverse());
  return matrix;
}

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
    sum += (across == 0 ? 10 : 3) * (at(1) - at(-1));
  }
  return sum;
}

}  // namespace velmora::test
