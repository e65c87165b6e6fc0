// One level of the pyramidal Lucas-Kanade tracker, against the caches of reference_pyramid.h.
#pragma once

#include <cstdint>

#include "kpr/core/types.h"

namespace ivx {

// The items begin .. end - 1, which may be handed out `grain` at a time.
struct BlockedRange {
  int begin = 0;
  int end = 0;
  int grain = 1;
};

// The tracker's flags.
enum { OPTFLOW_USE_INITIAL_FLOW = 4, OPTFLOW_LK_GET_MIN_EIGENVALS = 8 };

}  // namespace ivx

// What the two trackers share. It keeps references to its arguments.
class VELMORA_API LKTrackerBody {
 protected:
  // The reference's two images are not used. `frame` is the frame's level, with its border.
  // `reference_points` are in level 0's coordinates. `frame_points` come in as the coarser level
  // left them, and leave in this level's coordinates. `status` and `error` may be null, and a point
  // is marked lost at level 0 only. The criterion's epsilon is a squared length. Point i's entries
  // of the caches are at offset + i.
  LKTrackerBody(const ivx::Mat& reference, const ivx::Mat& reference_derivatives,
                const ivx::Mat& frame, const ivx::Point2f* reference_points,
                ivx::Point2f* frame_points, uint8_t* status, float* error, ivx::Size window,
                ivx::TermCriteria criteria, int level, int max_level, int flags,
                float min_eig_threshold, const std::vector<ivx::Mat>& window_cache,
                const std::vector<ivx::Mat>& gradient_cache,
                const std::vector<ivx::Mat>& matrix_cache, const float* det_cache,
                const float* min_eig_cache, int offset);

  template <bool kIntegerWindow>
  void track_range(const ivx::BlockedRange& range) const;

 private:
  struct Solver;

  template <bool kIntegerWindow>
  ivx::Point2f starting_estimate(int i) const;
  template <bool kIntegerWindow>
  Solver solver_for(int entry) const;
  template <bool kIntegerWindow>
  void iterate(int i, const Solver& solver) const;
  template <bool kIntegerWindow>
  void track(int i) const;
  void lose(int i) const;

  const ivx::Mat& frame_;
  const ivx::Point2f* reference_points_;
  ivx::Point2f* frame_points_;
  uint8_t* status_;
  float* error_;
  ivx::Size window_;
  ivx::TermCriteria criteria_;
  int level_;
  int max_level_;
  int flags_;
  float min_eig_threshold_;
  const std::vector<ivx::Mat>& window_cache_;
  const std::vector<ivx::Mat>& gradient_cache_;
  const std::vector<ivx::Mat>& matrix_cache_;
  const float* det_cache_;
  const float* min_eig_cache_;
  int offset_;
  float scale_;
};

// Refines the points of a range by Gauss-Newton steps, until a step is no longer than epsilon, two
// steps cancel, or maxCount is reached.
class VELMORA_API LKTrackerInvoker_OPT : public LKTrackerBody {
 public:
  // As LKTrackerBody's.
  LKTrackerInvoker_OPT(const ivx::Mat& reference, const ivx::Mat& reference_derivatives,
                       const ivx::Mat& frame, const ivx::Point2f* reference_points,
                       ivx::Point2f* frame_points, uint8_t* status, float* error, ivx::Size window,
                       ivx::TermCriteria criteria, int level, int max_level, int flags,
                       float min_eig_threshold, const std::vector<ivx::Mat>& window_cache,
                       const std::vector<ivx::Mat>& gradient_cache,
                       const std::vector<ivx::Mat>& matrix_cache, const float* det_cache,
                       const float* min_eig_cache, int offset);
  void operator()(const ivx::BlockedRange& range) const;
};

// The same for caches of point_data_A_NS. Above level 0 it samples and steps in whole pixels. It
// reads neither epsilon nor the two arrays of the caches.
class VELMORA_API LKTrackerInvoker_OPT_NS : public LKTrackerBody {
 public:
  // As LKTrackerBody's.
  LKTrackerInvoker_OPT_NS(const ivx::Mat& reference, const ivx::Mat& reference_derivatives,
                          const ivx::Mat& frame, const ivx::Point2f* reference_points,
                          ivx::Point2f* frame_points, uint8_t* status, float* error,
                          ivx::Size window, ivx::TermCriteria criteria, int level, int max_level,
                          int flags, float min_eig_threshold,
                          const std::vector<ivx::Mat>& window_cache,
                          const std::vector<ivx::Mat>& gradient_cache,
                          const std::vector<ivx::Mat>& matrix_cache, const float* det_cache,
                          const float* min_eig_cache, int offset);
  void operator()(const ivx::BlockedRange& range) const;
};
