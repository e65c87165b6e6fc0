// The optional mask of the corner detectors.
#pragma once

#include "kpr/core/check.h"

namespace velmora {

// The mask, if it has a byte for each pixel of the image. Any other is reported and counts as none.
inline cv::Mat usable_mask(const cv::Mat& image, const cv::Mat& mask, const Site& site) {
  const bool usable =
      check(mask.empty() || (mask.type() == CV_8UC1 && mask.size == image.size),
            "mask.empty() || (mask.type() == TYPE_8UC1 && mask.size() == image.size())", site);
  return usable ? mask : cv::Mat();
}

}  // namespace velmora
