// A reference prepared for tracking with points of the test's choice.
#pragma once

#include "align/flow/optical_flow_opt.h"
#include "align/key_points/matching.h"

namespace velmora::test {

struct Tracks {
  ivx::vector<ivx::Point2f> points;
  ivx::vector<uint8_t> status;
  ivx::vector<float> errors;
};

// Its points and tracks are in the coordinates of view().
struct TrackedReference : KeyPointsMatching {
  TrackedReference(ivx::Mat image, ivx::vector<ivx::Point2f> points, int window = 21,
                   int variant = 1)
      : KeyPointsMatching(nullptr, 1, 1) {
    lk_window = window;
    lk_variant = variant;
    // The caller's points count from the corner of view(), but the image passed on still has its
    // margin: with a window of 21, (0, 0) becomes (21, 21).
    for (ivx::Point2f& point : points) point += ivx::Point2f(window, window);
    ref_prepared = optical_flow_pyramid_init(image, points) == VELMORA_OK;
  }

  // Keeps a margin of one window on each side in the same buffer, from which a pyramid can take
  // its padding without a copy.
  ivx::Mat view(const ivx::Mat& image) const {
    return image({lk_window, lk_window, image.cols - 2 * lk_window, image.rows - 2 * lk_window});
  }

  Tracks track(const ivx::Mat& frame, int max_level = 3, int flags = 0, Tracks tracks = {}) {
    // The caches prepared by the constructor take the place of a reference image. PlainTracker
    // repeats the limits 30, 0.01 and 1e-4f, so they must change together.
    OpticalFlowPyrLK_opt(ivx::noArr(), view(frame), track_points, tracks.points, window_cache,
                         gradient_cache, matrix_cache, det_cache.data(), min_eig_cache.data(),
                         tracks.status, tracks.errors, {lk_window, lk_window}, max_level,
                         lk_variant, {3, 30, 0.01}, flags, 1e-4f);
    return tracks;
  }
};

}  // namespace velmora::test
