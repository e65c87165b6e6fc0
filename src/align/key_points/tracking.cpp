// KeyPointsMatching's optical flow: the reference's caches, and tracking a frame against them.
#include "align/flow/optical_flow_opt.h"
#include "align/flow/pyrdown_opt.h"
#include "align/flow/reference_pyramid.h"
#include "align/key_points/matching.h"
#include "kpr/core/border.h"
#include "kpr/core/check.h"
#include "platform/result.h"

using namespace velmora;

namespace {

constexpr int kLevels = 4;
// Element 4 lies just past levels 0 to 3, so the reduced frame can live in the caller's vector
// without being taken for a level.
constexpr int kReductionElement = kLevels;  // of a frame's list
constexpr int kMaxIterations = 30;
constexpr double kConvergedStep = 0.01;
constexpr float kMinEigenvalue = 1e-4f;

// The image less the band that serves as its border; empty where that leaves nothing.
ivx::Mat inner_view(const ivx::Mat& image, int band) {
  const ivx::Rect inner(band, band, image.cols - 2 * band, image.rows - 2 * band);
  return inner.empty() ? ivx::Mat() : image(inner);
}

// A square matrix over each row of a store.
template <class T>
std::vector<ivx::Mat> headers_over(const Buffer<T>& store, int side, int type) {
  // The headers only point into the store's rows, so the store has to outlive them.
  std::vector<ivx::Mat> headers;
  headers.reserve(store.plane().height);
  for (int i = 0; i < store.plane().height; ++i) {
    headers.emplace_back(side, side, type, store.row(i));
  }
  return headers;
}

}  // namespace

KeyPointsMatching::~KeyPointsMatching() = default;

// The headers are cleared before the stores they point into. With ref_prepared false,
// image_optical_flow_match refuses to run until the flag is set again.
void KeyPointsMatching::Release_Memory() {
  ref_prepared = false;
  track_points.clear();
  window_cache.clear();
  gradient_cache.clear();
  matrix_cache.clear();
  window_store = {};
  gradient_store = {};
  matrix_store = {};
  det_cache = {};
  min_eig_cache = {};
}

int KeyPointsMatching::optical_flow_pyramid_init(ivx::Mat& image, Points& points) {
  return guarded([&] {
    // Starting from empty caches means that an image too small for the band leaves no points to
    // track, and still counts as a success.
    Release_Memory();
    ivx::Mat view = inner_view(image, lk_window);
    if (view.empty()) return kOk;
    track_points = points;
    // The levels are built from the view, so the points move into its coordinates: with lk_window
    // at 15, (100, 60) becomes (85, 45). image_optical_flow_match adds the same offset back.
    for (ivx::Point2f& point : track_points) point -= ivx::Point2f(lk_window, lk_window);

    // One entry for each point on each level, so 500 points take 2000. The product is formed in 64
    // bits.
    const int64_t entries = int64_t{kLevels} * std::ssize(points);
    window_store = {mem_manager, entries, lk_window * lk_window};
    // Each window pixel has two values here, matching the two channels of CV_16SC2 below.
    gradient_store = {mem_manager, entries, 2 * lk_window * lk_window};
    matrix_store = {mem_manager, entries, 4};
    det_cache = {mem_manager, entries};
    min_eig_cache = {mem_manager, entries};
    // All five buffers are tested before any is filled or has headers laid over it.
    if (!window_store || !gradient_store || !matrix_store || !det_cache || !min_eig_cache) {
      return kOutOfMemory;
    }
    // An entry that stays unwritten then reads as flat, and its windows are never looked at.
    for (const auto* floats : {&matrix_store, &det_cache, &min_eig_cache}) floats->fill(0);
    window_cache = headers_over(window_store, lk_window, CV_16SC1);
    gradient_cache = headers_over(gradient_store, lk_window, CV_16SC2);
    matrix_cache = headers_over(matrix_store, 2, CV_32FC1);

    std::vector<ivx::Mat> no_levels;
    return buildOpticalFlowPyramid_keypoint_mat(
        mem_manager, view, track_points, kLevels - 1, {lk_window, lk_window}, window_cache,
        gradient_cache, matrix_cache, det_cache.data(), min_eig_cache.data(), no_levels, lk_variant,
        ivx::BORDER_REFLECT_101, ivx::BORDER_CONSTANT, /*tryReuseInputImage=*/true);
  });
}

int KeyPointsMatching::image_optical_flow_match(ivx::Mat& frame, std::vector<ivx::Mat>& pyramid,
                                                Points& points,
                                                std::vector<ivx::DescMatch>& matches) {
  if (!ref_prepared) return kInvalidArgument;
  points.clear();
  if (track_points.empty()) return kOk;

  return guarded_with_watch([&] {
    const bool reduced = flow_scale == kQuarterScale;
    // The vector grows when needed but does not shrink, so a reduced frame's extra element
    // outlasts a later full-size frame.
    pyramid.resize(std::max<size_t>(pyramid.size(), reduced ? kReductionElement + 1 : kLevels));
    // The reduction has to come first, because level 0 is then taken as a view of its result.
    if (reduced) opt_gaussian_down4(frame, pyramid[kReductionElement]);
    pyramid[0] = inner_view(reduced ? pyramid[kReductionElement] : frame, lk_window);
    if (pyramid[0].empty()) return kOk;

    std::vector<uint8_t> status;
    std::vector<float> errors(track_points.size());
    const ivx::TermCriteria criteria(ivx::TermCriteria::COUNT + ivx::TermCriteria::EPS,
                                     kMaxIterations, kConvergedStep);
    OpticalFlowPyrLK_opt(ref_image, pyramid, track_points, points, window_cache, gradient_cache,
                         matrix_cache, det_cache.data(), min_eig_cache.data(), status, errors,
                         {lk_window, lk_window}, kLevels - 1, lk_variant, criteria, /*flags=*/0,
                         kMinEigenvalue);

    // Undoes the shift into the view. For a reduced frame the points stay in the coordinates of
    // the quarter-size image.
    for (ivx::Point2f& point : points) point += ivx::Point2f(lk_window, lk_window);
    for (int i = 0; i < std::ssize(status); ++i) {
      // Both indices are i because a tracked point keeps its place in the list. Points without
      // status get no match but are not removed from points, and matches already in the list stay.
      if (status[i]) matches.emplace_back(i, i, -1, errors[i]);
    }
    return kOk;
  });
}
