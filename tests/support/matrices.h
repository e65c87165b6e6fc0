// Matrices for tests of the vision library.
#pragma once

#include <cstdint>

#include <gtest/gtest.h>

#include "kpr/core/matrix.h"
#include "support/images.h"
#include "support/scene.h"

namespace velmora::test {

// Of any number of channels, with the values of fill_random.
template <class T = uint8_t>
cv::Mat random_matrix(cv::Size size, Random& random, int channels = 1, int low = 0,
                      int high = 255) {
  cv::Mat matrix(size, CV_MAKETYPE(cv::traits::Depth<T>::value, channels));
  fill_random(plane_of<T>(matrix), random, low, high);
  return matrix;
}

// The grey of render_scene.
inline cv::Mat scene_matrix(cv::Size size, const Homography& to_scene = {}) {
  cv::Mat matrix(size, CV_8UC1);
  render_scene(grey_image(plane_of<uint8_t>(matrix)), to_scene);
  return matrix;
}

inline ::testing::AssertionResult same_matrix(const cv::Mat& actual, const cv::Mat& expected) {
  if (actual.type() != expected.type()) return ::testing::AssertionFailure() << "the types differ";
  return same_pixels(plane_of<uint8_t>(actual), plane_of<uint8_t>(expected));
}

}  // namespace velmora::test
