#include "Modules/features2d/src/orb_pyramid.h"

#include <cfloat>

#include "kpr/core/matrix.h"
#include "kpr/imgproc/resize.h"

namespace velmora {
namespace {

// Points keep edge_threshold from the edge, so detection reads the band only if that is too little.
int needed_band(const ivx::ORBFeatureDetector& detector, bool for_descriptors) {
  const bool stays_inside = detector.edge_threshold > std::max(detector.patch_size / 2, 4);
  return stays_inside && !for_descriptors ? 0 : border_of(detector);
}

}  // namespace

OrbPyramid::OrbPyramid(const ivx::ORBFeatureDetector& detector, const cv::Mat& image,
                       const cv::Mat& mask, bool for_descriptors)
    : detector_(detector),
      image_(image),
      mask_(mask),
      band_(needed_band(detector, for_descriptors)) {}

bool OrbPyramid::next() {
  if (++index_ == detector_.first_level) return take_image();

  const float reduction = ivx::get_scale(index_, detector_.first_level, detector_.scale_factor);
  const float scale = 1 / std::max(reduction, FLT_EPSILON);
  const cv::Size size(round_to_int(image_.cols * scale), round_to_int(image_.rows * scale));
  const bool from_image = index_ == 0 || index_ < detector_.first_level;
  const cv::Mat source = from_image ? image_ : level_;
  const cv::Mat source_mask = from_image ? mask_ : level_mask_;
  level_.release();
  level_mask_.release();
  return size.empty() || source.empty() || resample(source, source_mask, size);
}

bool OrbPyramid::take_image() {
  level_ = image_;
  level_mask_ = mask_;
  if (band_ == 0) return true;

  cv::Mat storage;
  if (!create_matrix(storage, padded(image_.size(), band_), CV_8UC1)) return false;
  // Not isolated: where the image is a view, its real neighbours fill the band.
  cv::copyMakeBorder(image_, storage, band_, band_, band_, band_, cv::BORDER_REFLECT_101);
  level_ = storage({{band_, band_}, image_.size()});
  return true;
}

bool OrbPyramid::resample(const cv::Mat& image, const cv::Mat& mask, cv::Size size) {
  cv::Mat storage;
  if (!create_matrix(storage, padded(size, band_), CV_8UC1)) return false;
  level_ = storage({{band_, band_}, size});
  ivx::resize(image, level_, size);
  if (band_ > 0) {
    cv::copyMakeBorder(level_, storage, band_, band_, band_, band_,
                       cv::BORDER_REFLECT_101 | cv::BORDER_ISOLATED);
  }
  if (mask.empty()) return true;

  // Nothing reads around a mask. Going down, a pixel stays only if all that it blends were allowed.
  if (!create_matrix(level_mask_, size, CV_8UC1)) return false;
  ivx::resize(mask, level_mask_, size);
  if (index_ > detector_.first_level) {
    std::replace_if(
        level_mask_.data, level_mask_.data + level_mask_.total(),
        [](uint8_t value) { return value < 255; }, 0);
  }
  return true;
}

}  // namespace velmora
