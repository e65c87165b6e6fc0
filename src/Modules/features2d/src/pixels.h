// What the feature-point routines need to know of an image before they read it.
#pragma once

#include <cstdint>

#include <opencv2/imgproc.hpp>

#include "kpr/core/matrix.h"
#include "platform/arithmetic.h"

namespace velmora {

inline cv::Point nearest_pixel(const cv::Point2f& point) {
  return {round_to_int(point.x), round_to_int(point.y)};
}

// The image itself, or the grey of its BGR colours. Empty after a report.
inline cv::Mat grey_of(const cv::Mat& image, const Site& site) {
  if (image.empty() || is_grey(image)) return image;
  const bool is_colour = image.dims == 2 && (image.type() == CV_8UC3 || image.type() == CV_8UC4);
  cv::Mat grey;
  if (check(is_colour, "depth == TYPE_8U && (scn == 3 || scn == 4)", site) &&
      create_matrix(grey, image.size(), CV_8UC1)) {
    cv::cvtColor(image, grey, cv::COLOR_BGR2GRAY);
  }
  return grey;
}

// The grey pixels that exist in and around a view, in the view's coordinates. An image of another
// type has none.
class Surroundings {
 public:
  explicit Surroundings(const cv::Mat& view) : view_(plane_of<const uint8_t>(view)) {
    if (!view.empty() && is_grey(view)) view.locateROI(parent_, origin_);
  }

  // Whether the square from (x, y) - before to (x, y) + after exists.
  bool holds(int64_t x, int64_t y, int before = 0, int after = 0) const {
    return x + origin_.x >= before && x + origin_.x + after < parent_.width &&
           y + origin_.y >= before && y + origin_.y + after < parent_.height;
  }

  const uint8_t* at(int x, int y) const { return view_.row(y) + x; }

 private:
  Plane<const uint8_t> view_;
  cv::Size parent_;
  cv::Point origin_;
};

}  // namespace velmora
