/*
 * Follows points from the reference into another frame at one pyramid level, by Lucas-Kanade
 * iterations. For each point, track checks the reference's window, fetches the normal equations
 * and lets iterate move the estimate until it settles. The reference's windows, gradients and
 * matrices come from caches that must be filled beforehand. Levels must run from max_level down to
 * 0, because frame_points_ carries the estimates from one to the next. The two invokers differ
 * only in the template flag, which selects whole-pixel windows.
 */
#include "align/flow/lk_tracker.h"

#include <cfloat>
#include <cmath>

#include "align/flow/lk_window.h"
#include "align/flow/window_sums.h"
#include "kpr/core/matrix.h"

using namespace velmora;

namespace {

// Two steps whose sum stays below this on both axes are taken for an oscillation.
constexpr double kOscillation = 0.01;

// The sums of (frame - window) * Ix and * Iy.
ivx::Point2f mismatch(Plane<const uint8_t> pixels, Weights weights, Plane<const int16_t> window,
                      Plane<const int16_t> gradients, ivx::Size size, int rounded) {
  // The frame is sampled between pixels by the weights, while the window and its gradients are
  // read as stored. Both sums are scaled by kSumScale, and the matrix must have the same scale for
  // the step to come out in pixels.
  const auto sums = sum_over_window<2>(size, rounded, [=](auto d, int x, int y) {
    const auto difference =
        sample_intensities(d, pixels, weights, x, y) - load_widened(d, window.row(y) + x);
    return std::array{difference * load_derivatives<0>(d, gradients, x, y),
                      difference * load_derivatives<1>(d, gradients, x, y)};
  });
  return {sums[0] * kSumScale, sums[1] * kSumScale};
}

}  // namespace

// A point's normal equations.
struct LKTrackerBody::Solver {
  // The matrix depends on the reference alone, so it serves all iterations of a point, and only
  // the mismatch is summed anew.
  GradientMatrix matrix;
  float determinant;
  float min_eigenvalue;

  // Solves matrix * step = -b by Cramer's rule. With a11 = 4, a12 = 0, a22 = 2 and b = (8, -2),
  // the determinant is 8 and the step is (-2, 1). The determinant must not be 0, which track has
  // tested before.
  ivx::Point2f step_for(ivx::Point2f b) const {
    const float inverse = 1 / determinant;
    return {(matrix.a12 * b.y - matrix.a22 * b.x) * inverse,
            (matrix.a12 * b.x - matrix.a11 * b.y) * inverse};
  }
};

// The reference's own pixels are not kept, since the caches stand in for them. Point i has entry
// offset + i in each cache, but index i in the arrays of points, status and errors.
LKTrackerBody::LKTrackerBody(const ivx::Mat& /*reference*/,
                             const ivx::Mat& /*reference_derivatives*/, const ivx::Mat& frame,
                             const ivx::Point2f* reference_points, ivx::Point2f* frame_points,
                             uint8_t* status, float* error, ivx::Size window,
                             ivx::TermCriteria criteria, int level, int max_level, int flags,
                             float min_eig_threshold, const std::vector<ivx::Mat>& window_cache,
                             const std::vector<ivx::Mat>& gradient_cache,
                             const std::vector<ivx::Mat>& matrix_cache, const float* det_cache,
                             const float* min_eig_cache, int offset)
    : frame_(frame),
      reference_points_(reference_points),
      frame_points_(frame_points),
      status_(status),
      error_(error),
      window_(window),
      criteria_(criteria),
      level_(level),
      max_level_(max_level),
      flags_(flags),
      min_eig_threshold_(min_eig_threshold),
      window_cache_(window_cache),
      gradient_cache_(gradient_cache),
      matrix_cache_(matrix_cache),
      det_cache_(det_cache),
      min_eig_cache_(min_eig_cache),
      offset_(offset),
      scale_(level_scale(level)) {}

// At a coarser level the point keeps its estimate, and gets another chance.
void LKTrackerBody::lose(int i) const {
  // Status is only ever cleared here, so the caller has to set it before tracking. It may be null.
  if (level_ == 0 && status_) status_[i] = 0;
}

// Gives the point's first estimate in this level's coordinates. Below the top level, frame_points_
// still holds the coarser level's result, so it has to be doubled.
template <bool kIntegerWindow>
ivx::Point2f LKTrackerBody::starting_estimate(int i) const {
  const ivx::Point2f position = reference_points_[i] * scale_;
  const ivx::Point2f given = frame_points_[i];
  if (level_ == max_level_) {
    // An initial flow is given in level 0's coordinates, and is scaled down. Without the flag the
    // search starts from no motion, and what frame_points_ held is ignored.
    return flags_ & ivx::OPTFLOW_USE_INITIAL_FLOW ? given * scale_ : position;
  }
  if (!kIntegerWindow) return given * 2.0f;
  // Here the motion is measured from the coarser position rounded down. With position 100 and a
  // given 53, coarser is 50 and the motion 3, so the estimate becomes 106.
  const ivx::Point2f coarser(std::floor(0.5f * position.x), std::floor(0.5f * position.y));
  return position + (given - coarser) * 2.0f;
}

// For ordinary windows all three values were computed with the cache. For whole-pixel windows the
// cached matrix is still unscaled, so it is scaled here and the other two are derived from it.
template <bool kIntegerWindow>
LKTrackerBody::Solver LKTrackerBody::solver_for(int entry) const {
  if (!kIntegerWindow) {
    return {GradientMatrix::load(matrix_cache_[entry]), det_cache_[entry], min_eig_cache_[entry]};
  }
  const GradientMatrix matrix = GradientMatrix::load(matrix_cache_[entry], kSumScale);
  // Dividing by twice the area gives the smaller eigenvalue per pixel, so the threshold does not
  // depend on the window's size.
  return {matrix, matrix.determinant(),
          static_cast<float>(matrix.twice_min_eigenvalue() / (2 * window_.area()))};
}

// Moves the estimate step by step, and writes each one to frame_points_ at once. A point that
// leaves the frame thus keeps its last estimate, and so does one that uses up maxCount, which is
// not counted as lost.
template <bool kIntegerWindow>
void LKTrackerBody::iterate(int i, const Solver& solver) const {
  // Whole-pixel windows move in whole pixels at the coarser levels, and only level 0 refines
  // between pixels.
  const bool whole_pixels = kIntegerWindow && level_ > 0;
  const ivx::Point2f half = half_window(window_, kIntegerWindow);
  const auto window = plane_of<const int16_t>(window_cache_[offset_ + i]);
  const auto gradients = plane_of<const int16_t>(gradient_cache_[offset_ + i]);

  ivx::Point2f& estimate = frame_points_[i];
  ivx::Point2f corner = estimate - half;
  ivx::Point2f previous_step;
  for (int iteration = 0; iteration < criteria_.maxCount; ++iteration) {
    const auto origin = window_origin(corner, window_, frame_.size());
    // The corner is checked before each sampling, since the last step may have taken the window
    // out of the frame.
    if (!origin) return lose(i);

    const Weights weights = whole_pixels ? Weights{} : Weights::at(corner - ivx::Point2f(*origin));
    ivx::Point2f step = solver.step_for(mismatch(window_at<const uint8_t>(frame_, *origin, window_),
                                                 weights, window, gradients, window_,
                                                 rounded_columns(window_, kIntegerWindow)));
    if (whole_pixels) step = ivx::Point(round_to_int(step.x), round_to_int(step.y));
    corner += step;
    estimate = corner + half;

    // The squared length is compared, so stopping at steps of 0.01 pixels takes an epsilon of
    // 0.0001. Whole-pixel windows skip this test and stop by the one below, also when two steps in
    // a row are 0.
    if (!kIntegerWindow && step.ddot(step) <= criteria_.epsilon) return;
    const ivx::Point2f progress = step + previous_step;
    // Steps of 0.3 and then -0.295 add up to 0.005, so the point is swinging between two places.
    // Taking back half of the last step puts it midway. The first iteration has no earlier step to
    // compare with.
    if (iteration > 0 && std::abs(progress.x) < kOscillation &&
        std::abs(progress.y) < kOscillation) {
      estimate -= step * 0.5f;
      return;
    }
    previous_step = step;
  }
}

// Tracks one point at this level. The position test must come before any use of the caches, and
// the solver test before any division by the determinant.
template <bool kIntegerWindow>
void LKTrackerBody::track(int i) const {
  const ivx::Point2f position = reference_points_[i] * scale_;
  // The reference's level has the frame's size, so this also tells whether the entry was written.
  if (!window_origin(position - half_window(window_, kIntegerWindow), window_, frame_.size())) {
    if (level_ == 0 && error_) error_[i] = 0;
    return lose(i);
  }

  const Solver solver = solver_for<kIntegerWindow>(offset_ + i);
  // Stored before the test below, so that a point rejected for weak texture still reports its
  // eigenvalue. A finer level overwrites the value.
  if (error_ && (flags_ & ivx::OPTFLOW_LK_GET_MIN_EIGENVALS)) error_[i] = solver.min_eigenvalue;
  // A small eigenvalue means that the window has too little structure in some direction to fix the
  // motion along it.
  if (solver.min_eigenvalue < min_eig_threshold_ || solver.determinant < FLT_EPSILON) {
    return lose(i);
  }
  iterate<kIntegerWindow>(i, solver);
}

// Writes only the entries of its own range, so separate ranges can run at the same time.
template <bool kIntegerWindow>
void LKTrackerBody::track_range(const ivx::BlockedRange& range) const {
  const ivx::Point2f half = half_window(window_, kIntegerWindow);
  // All estimates are set before any point is tracked, because the loop below prefetches around
  // the next point's estimate. In a single loop, that would still be in the coarser level's
  // coordinates.
  for (int i = range.begin; i < range.end; ++i) {
    frame_points_[i] = starting_estimate<kIntegerWindow>(i);
  }
  for (int i = range.begin; i < range.end; ++i) {
    if (const int next = i + 1; next < range.end) {
      prefetch_window(frame_, window_origin(frame_points_[next] - half, window_, frame_.size()),
                      window_, window_cache_[offset_ + next], gradient_cache_[offset_ + next]);
    }
    track<kIntegerWindow>(i);
  }
}

LKTrackerInvoker_OPT::LKTrackerInvoker_OPT(
    const ivx::Mat& reference, const ivx::Mat& reference_derivatives, const ivx::Mat& frame,
    const ivx::Point2f* reference_points, ivx::Point2f* frame_points, uint8_t* status, float* error,
    ivx::Size window, ivx::TermCriteria criteria, int level, int max_level, int flags,
    float min_eig_threshold, const std::vector<ivx::Mat>& window_cache,
    const std::vector<ivx::Mat>& gradient_cache, const std::vector<ivx::Mat>& matrix_cache,
    const float* det_cache, const float* min_eig_cache, int offset)
    : LKTrackerBody(reference, reference_derivatives, frame, reference_points, frame_points, status,
                    error, window, criteria, level, max_level, flags, min_eig_threshold,
                    window_cache, gradient_cache, matrix_cache, det_cache, min_eig_cache, offset) {}

void LKTrackerInvoker_OPT::operator()(const ivx::BlockedRange& range) const {
  track_range<false>(range);
}

LKTrackerInvoker_OPT_NS::LKTrackerInvoker_OPT_NS(
    const ivx::Mat& reference, const ivx::Mat& reference_derivatives, const ivx::Mat& frame,
    const ivx::Point2f* reference_points, ivx::Point2f* frame_points, uint8_t* status, float* error,
    ivx::Size window, ivx::TermCriteria criteria, int level, int max_level, int flags,
    float min_eig_threshold, const std::vector<ivx::Mat>& window_cache,
    const std::vector<ivx::Mat>& gradient_cache, const std::vector<ivx::Mat>& matrix_cache,
    const float* det_cache, const float* min_eig_cache, int offset)
    : LKTrackerBody(reference, reference_derivatives, frame, reference_points, frame_points, status,
                    error, window, criteria, level, max_level, flags, min_eig_threshold,
                    window_cache, gradient_cache, matrix_cache, det_cache, min_eig_cache, offset) {}

void LKTrackerInvoker_OPT_NS::operator()(const ivx::BlockedRange& range) const {
  track_range<true>(range);
}
