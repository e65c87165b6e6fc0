// The levels of the ORB detector's scale pyramid.
#pragma once

#include <algorithm>

#include "kpr/features2d/orb.h"
#include "platform/arithmetic.h"

namespace velmora {

// The band around a level that keeps a point's patch and its Harris block on existing pixels.
inline int border_of(const ivx::ORBFeatureDetector& detector) {
  return saturate<int>(std::max({detector.edge_threshold, detector.patch_size / 2, 4}) +
                       int64_t{1});
}

// The size with a band on every side.
inline cv::Size padded(cv::Size size, int band) {
  return {saturate<int>(size.width + 2 * int64_t{band}),
          saturate<int>(size.height + 2 * int64_t{band})};
}

// Makes one level after the other, from level 0, and holds only the latest.
class OrbPyramid {
 public:
  // The image is grey, and the mask is empty or fits it. Levels that will be described have pixels
  // of their own and a band; others have a band only if detection can reach it.
  OrbPyramid(const ivx::ORBFeatureDetector& detector, const cv::Mat& image, const cv::Mat& mask,
             bool for_descriptors);

  // False after a report. A level that would have no pixels is empty.
  [[nodiscard]] bool next();

  const cv::Mat& level() const { return level_; }
  const cv::Mat& mask() const { return level_mask_; }

 private:
  bool take_image();
  bool resample(const cv::Mat& image, const cv::Mat& mask, cv::Size size);

  const ivx::ORBFeatureDetector& detector_;
  cv::Mat image_;
  cv::Mat mask_;
  int band_;
  int index_ = -1;
  cv::Mat level_;
  cv::Mat level_mask_;
};

}  // namespace velmora
