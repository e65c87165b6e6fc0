// The part of the frames that a call shows, and how it maps onto an image.
#pragma once

#include <cmath>

#include "platform/image.h"

namespace velmora {

struct ZoomWindow {
  // A crop is in force when it lies inside the frame and is smaller in both directions.
  ZoomWindow(const Rect& requested, const Image& frame)
      : cropped(requested.left >= 0 && requested.left < requested.right &&
                requested.right <= frame.width && width_of(requested) < frame.width &&
                requested.top >= 0 && requested.top < requested.bottom &&
                requested.bottom <= frame.height && height_of(requested) < frame.height),
        rect(cropped ? requested : Rect{0, 0, frame.width, frame.height}) {}

  // What the stages are given: without a crop, the empty rectangle.
  Rect crop() const { return cropped ? rect : Rect{}; }

  float ratio(int width) const {
    return static_cast<float>(width) / static_cast<float>(width_of(rect));
  }

  // How far the zoom ratios of an image's width and height lie apart.
  float distortion(int width, int height) const {
    return std::abs(ratio(width) -
                    static_cast<float>(height) / static_cast<float>(height_of(rect)));
  }

  bool cropped;
  Rect rect;
};

}  // namespace velmora
