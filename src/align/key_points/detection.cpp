// KeyPointsMatching's detectors, and the preparation of the reference.
#include <algorithm>
#include <cmath>

#include "align/flow/lk_window.h"
#include "align/flow/pyrdown_opt.h"
#include "align/key_points/matching.h"
#include "align/key_points/random.h"
#include "kpr/core/matrix.h"
#include "kpr/features2d/harris_score.h"
#include "kpr/features2d/keypoint_filter.h"
#include "kpr/features2d/orb.h"
#include "kpr/imgproc/good_features.h"
#include "platform/arithmetic.h"
#include "platform/result.h"

using namespace velmora;

namespace {

constexpr int kRetryLevels = 8;
constexpr int kFastFillGrid = 6;
constexpr int kHarrisFillGrid = 8;
constexpr int kRefinementBlockSize = 3;
constexpr float kBlockFraction = 0.34482756f;  // 1 / 2.9: three blocks to a side

ivx::ORBFeatureDetector orb_detector(int points, int levels) {
  ivx::ORBFeatureDetector detector;
  detector.n_features = points;
  detector.n_levels = levels;
  return detector;
}

Points harris_corners(const ivx::Mat& image, int count) {
  constexpr double kQuality = 0.001, kMinDistance = 10;
  Points corners;
  ivx::goodFeaturesToTrack(image, corners, count, kQuality, kMinDistance, ivx::noArr(),
                           /*useHarrisDetector=*/true);
  return corners;
}

// The limit is cut to an integer: of 200 wanted points, 132 found need filling and 133 do not.
bool needs_filling(size_t found, int wanted) { return static_cast<int>(found) < 2 * wanted / 3; }

void append_positions(const ivx::KeyPointList& keypoints, Points& points) {
  for (const ivx::KeyPoint& keypoint : keypoints) points.push_back(keypoint.pt);
}

void multiply(Points& points, float factor) {
  for (ivx::Point2f& point : points) point *= factor;
}

// The positions from centre - reach to centre + reach that have a neighbour on both sides.
ivx::Range inner_span(float centre, float reach, int length) {
  // The end is exclusive, hence the + 1. Centre 10.6 and reach 10 in a length of 100 give 1 to 20,
  // as 0 has no neighbour before it. A centre far outside gives an end before the start, and the
  // loops do not run.
  return {std::max(truncate_to_int(centre - reach), 1),
          std::min(truncate_to_int(centre + reach), length - 2) + 1};
}

}  // namespace

int KeyPointsMatching::M2D_AlignmentInit(ivx::Mat& image, std::vector<ivx::Mat>& /*pyramid*/) {
  if (image.empty()) return kInvalidArgument;
  // Cleared first and set again only after success, so that a failed attempt does not leave an
  // earlier preparation looking valid.
  ref_prepared = false;
  const int result = guarded_with_watch([&] {
    // Must be set before a Harris detection on the reduction, which recognises its input by
    // comparing sizes with ref_image.
    ref_image = image;
    const bool detects = detector_type == kFastDetector;
    const bool tracks = match_mode != kMatchDescriptors;
    // Descriptors compare only at one scale, and the frames' are taken at full resolution.
    const bool found_reduced = detect_scale == kQuarterScale && tracks;
    const bool flow_reduced = flow_scale == kQuarterScale;

    ivx::Mat reduced;
    // The reduction is made once, and only where detection or tracking reads it.
    if ((detects && found_reduced) || (tracks && flow_reduced)) {
      opt_gaussian_down4(image, reduced);
      // The reduction returns no result; a destination that is still empty shows that it failed.
      if (reduced.empty()) return kOutOfMemory;
    }
    if (detects) {
      // When points are tracked no descriptors are asked for, which lets the detector fill a thin
      // result with drawn points.
      const int detected =
          fast_key_point_detect(found_reduced ? reduced : image, ref_points,
                                tracks ? ivx::_OutArr() : ivx::_OutArr(ref_descriptors));
      if (detected != kOk) return detected;
    }
    // Brings the points from the detection's pixels to the tracker's. Found on the reduction and
    // tracked at full size, (10, 5) becomes (40, 20); the opposite case divides by 4. Points that
    // the caller detected beforehand pass through here too.
    if (found_reduced != flow_reduced) {
      multiply(ref_points, found_reduced ? kQuarterScale : 1.0f / kQuarterScale);
    }
    if (!tracks) return kOk;
    if (lk_variant == kIntegerWindowVariant) {
      // That tracker follows the pixel that holds a point, and would report a fraction as motion.
      for (ivx::Point2f& point : ref_points) point = {std::floor(point.x), std::floor(point.y)};
    }
    return optical_flow_pyramid_init(flow_reduced ? reduced : image, ref_points);
  });
  ref_prepared = result == kOk;
  return result;
}

// For an unknown detector type this succeeds and leaves `points` as they were, without clearing
// them.
int KeyPointsMatching::Image_Key_Point_Detect(ivx::Mat& image, Points& points,
                                              ivx::OutArr descriptors) {
  switch (detector_type) {
    case kFastDetector: return fast_key_point_detect(image, points, descriptors);
    case kHarrisDetector: return harr_key_point_detect(image, points, descriptors);
    default: return kOk;
  }
}

int KeyPointsMatching::fast_key_point_detect(ivx::Mat& image, Points& points,
                                             ivx::OutArr descriptors) {
  points.clear();
  return guarded_with_watch([&] {
    ivx::KeyPointList keypoints;
    if (descriptors.needed()) {
      orb_detector(max_points, 1).get(image, ivx::noArr(), keypoints, descriptors);
      // With descriptors, a thin result is met by a second search over more levels and not by
      // drawn points. For 200 points that happens below 100.
      if (std::ssize(keypoints) < max_points / 2) {
        orb_detector(max_points, kRetryLevels).get(image, ivx::noArr(), keypoints, descriptors);
      }
    } else {
      orb_detector(max_points, 1).get(image, ivx::noArr(), keypoints);
      if (needs_filling(keypoints.size(), max_points)) {
        const int result =
            rand_key_points(image, keypoints, max_points, kFastFillGrid, kFastFillGrid);
        if (result != kOk) return result;
      }
    }
    append_positions(keypoints, points);
    return kOk;
  });
}

int KeyPointsMatching::harr_key_point_detect(ivx::Mat& image, Points& points,
                                             ivx::OutArr descriptors) {
  points.clear();
  return guarded_with_watch([&] {
    // An image at full resolution may be another frame, which the reference cannot stand in for.
    const bool reduced = !ref_image.empty() && image.size() != ref_image.size();
    // Filling and describing work on the full image, even when the corners are sought on its
    // reduction.
    ivx::Mat& full = reduced ? ref_image : image;
    const float scale = reduced ? detect_scale : 1;

    points = harris_corners(image, max_points);
    // From here to the last multiply the points are in pixels of `full`, as are those drawn below.
    // At detection scale 4, a corner at (10, 5) is handled as (40, 20) and returned as (10, 5).
    multiply(points, scale);
    if (needs_filling(points.size(), max_points)) {
      ivx::KeyPointList drawn;
      const int result = rand_key_points(full, drawn, max_points, kHarrisFillGrid, kHarrisFillGrid);
      if (result != kOk) return result;
      append_positions(drawn, points);
    }
    if (descriptors.needed()) {
      ivx::KeyPointList keypoints;
      for (const ivx::Point2f& point : points) keypoints.emplace_back(point, 0.0f);
      orb_detector(max_points, 1)
          .get(full, ivx::noArr(), keypoints, descriptors, /*useProvided=*/true);
      // Points near the edge got no row, and must not shift the others against theirs.
      points.clear();
      append_positions(keypoints, points);
    }
    multiply(points, 1 / scale);
    return kOk;
  });
}

// Scores every pixel of the window as a candidate, up to 21 x 21 for a window of 21, and so moves
// a point to a whole pixel. A point whose window has no inner pixel in the image stays where it
// is.
int KeyPointsMatching::get_accu_harris(ivx::Mat& image, Points& points, int window) {
  return guarded_with_watch([&] {
    const int reach = window / 2;
    for (ivx::Point2f& point : points) {
      const ivx::Range rows = inner_span(point.y, reach, image.rows);
      const ivx::Range columns = inner_span(point.x, reach, image.cols);
      ivx::KeyPointList candidates;
      for (int y = rows.start; y < rows.end; ++y) {
        for (int x = columns.start; x < columns.end; ++x) candidates.emplace_back(x, y, 0.0f);
      }
      ivx::calHarrisScore(image, candidates, kRefinementBlockSize, kHarrisK);
      // Sorted, so that the strongest candidate is element 0.
      ivx::KeyPointsFilter::retainBest(candidates, 1, /*sortAll=*/true);
      if (!candidates.empty()) point = candidates[0].pt;
    }
    return kOk;
  });
}

int KeyPointsMatching::detect_harr_inblock(ivx::Mat& image, Points& points, int count) {
  // A little more than a third, so that cutting to whole pixels does not leave a narrow fourth
  // block on images of ordinary size: a width of 1000 gives blocks at 0, 344 and 688, the last 312
  // wide.
  const ivx::Size block(truncate_to_int(image.cols * kBlockFraction),
                        truncate_to_int(image.rows * kBlockFraction));
  // A side below 3 pixels gives a block of size 0, with which the loops would never advance.
  if (block.empty()) return kOk;
  return guarded_with_watch([&] {
    const int blocks = divide_up(image.cols, block.width) * divide_up(image.rows, block.height);
    for (int y = 0; y < image.rows; y += block.height) {
      for (int x = 0; x < image.cols; x += block.width) {
        // A header without a parent keeps the detector from looking beyond the block.
        const ivx::Rect rect = ivx::Rect({x, y}, block) & ivx::Rect({}, image.size());
        const ivx::Mat isolated = matrix_of(plane_of<uint8_t>(image(rect)));
        // A side is at least 2.9 blocks long, so there are at least 3 x 3 and the divisor is never
        // below 7. A count of 200 allows 28 per block, together up to 252, more than the count
        // itself.
        for (const ivx::Point2f& corner : harris_corners(isolated, count / (blocks - 2))) {
          // Corners are relative to their block: (5, 7) in the block at (344, 0) is (349, 7) in
          // the image.
          points.push_back(corner + ivx::Point2f(x, y));
        }
      }
    }
    return kOk;
  });
}
