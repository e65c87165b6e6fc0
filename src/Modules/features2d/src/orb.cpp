/*
 * Finds ORB keypoints on the levels of an image pyramid and, on request, describes them. The
 * corners of a level are detected, cleared near the border, thinned towards a quota and labelled,
 * and the lists are then merged into the image's coordinates. The path with descriptors holds all
 * levels at once, because orientation and description read them again. get_opt handles one level
 * at a time and computes no orientation. Until they are merged, lists are indexed by level and
 * hold that level's coordinates.
 */
#include "kpr/features2d/orb.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "Modules/features2d/src/orb_pyramid.h"
#include "Modules/features2d/src/pixels.h"
#include "kpr/features2d/fast.h"
#include "kpr/features2d/harris_score.h"
#include "kpr/features2d/keypoint_filter.h"
#include "kpr/features2d/orb_descriptor.h"
#include "kpr/features2d/orientation.h"

using namespace velmora;

namespace ivx {
namespace {

constexpr Site kGetSite{
    "void ivx::ORBFeatureDetector::get(ivx::InArr, ivx::InArr, ivx::KeyPointList&, ivx::OutArr, "
    "bool)",
    "src/Modules/features2d/src/orb", 1228};
constexpr Site kGetOptSite{
    "void ivx::ORBFeatureDetector::get_opt(ivx::InArr, ivx::InArr, ivx::KeyPointList&)",
    "src/Modules/features2d/src/orb_opt", 70};

// How a single level is thinned.
constexpr int kMaxCornersPerFeature = 100;
constexpr int kSuppressionWindow = 31;
constexpr int kGrid = 8;

// A product that wrapped to a negative number would make retainBest keep the whole list, so it
// saturates instead.
int times(int factor, int count) { return saturate<int>(int64_t{factor} * count); }

float scale_of(const ORBFeatureDetector& orb, int level) {
  return get_scale(level, orb.first_level, orb.scale_factor);
}

// Shares that shrink as the levels' sides do; the last level takes what is left.
vector<int> quotas_of(const ORBFeatureDetector& orb) {
  const float ratio = 1 / orb.scale_factor;
  const auto last_ratio = static_cast<float>(std::pow(double{ratio}, orb.n_levels));
  // The first term of a geometric series that adds up to n_features. With 500 features, 8 levels
  // and a factor of 1.2 it is 108.6, and the quotas become 109, 90, 75, 63, 52, 44, 36 and, as
  // what is left, 31.
  float share = (1 - ratio) * orb.n_features / (1 - last_ratio);
  int64_t left = orb.n_features;
  vector<int> quotas;
  for (int level = 0; level + 1 < orb.n_levels; ++level, share *= ratio) {
    quotas.push_back(round_to_int(share));
    left -= quotas.back();
  }
  // Rounding up can hand out more than there is, hence the bound at 0. With a single level the
  // loop does not run and this quota is the full count.
  quotas.push_back(saturate<int>(std::max<int64_t>(left, 0)));
  return quotas;
}

KeyPointList corners_of(const ORBFeatureDetector& orb, const Mat& level, const Mat& mask) {
  KeyPointList corners;
  if (!level.empty()) FastKeys{.threshold = orb.fast_threshold}.detect(level, corners, mask);
  KeyPointsFilter::removeByImageBorder(corners, level.size(), orb.edge_threshold);
  return corners;
}

// Thins in stages, the cheap one first: a cut by response bounds the work of the suppression, and
// the grid then evens out what remains. Corners within the quota are left as they are. The result
// can exceed the quota, as the grid selection may return more.
void spread(const ORBFeatureDetector& orb, const Mat& level, int quota, KeyPointList& corners) {
  if (std::ssize(corners) <= quota) return;
  KeyPointsFilter::retainBest(corners, times(kMaxCornersPerFeature, quota));
  local_non_maximal_suppression(corners, level, kSuppressionWindow);
  keypoint_region_select(corners, level, kGrid, quota, orb.score_type);
}

void rank(const ORBFeatureDetector& orb, const Mat& level, int quota, KeyPointList& corners) {
  if (orb.score_type == ORBFeatureDetector::HARRIS_SCORE && !corners.empty()) {
    // Only twice the quota is rescored, which bounds the cost of the Harris measure. For a quota
    // of 109 the best 218 by detector response are measured and the best 109 of those stay.
    KeyPointsFilter::retainBest(corners, times(2, quota));
    calHarrisScore(level, corners, kHarrisBlockSize, kHarrisK);
  }
  KeyPointsFilter::retainBest(corners, quota);
}

void label(const ORBFeatureDetector& orb, int level, KeyPointList& keypoints) {
  // The size is already in the image's scale, unlike the position, which merged converts later. A
  // patch of 31 on level 2 with a factor of 1.2 gives 44.64.
  const float size = orb.patch_size * scale_of(orb, level);
  for (KeyPoint& point : keypoints) {
    point.octave = level;
    point.size = size;
  }
}

// The levels' points in one list, in the image's coordinates.
KeyPointList merged(const ORBFeatureDetector& orb, const vector<KeyPointList>& lists) {
  KeyPointList all;
  for (int level = 0; level < std::ssize(lists); ++level) {
    const float scale = scale_of(orb, level);
    // The copy in the new list is scaled, so the lists keep their level coordinates for describe.
    for (const KeyPoint& point : lists[level]) all.emplace_back(point).pt *= scale;
  }
  return all;
}

// The reverse, for a caller's points. Those near the edge still count for the number of levels.
vector<KeyPointList> by_level(const ORBFeatureDetector& orb, KeyPointList given, Size image_size) {
  // Starting at 0 gives at least one list, and points with a negative octave go to that one.
  int top = 0;
  for (const KeyPoint& point : given) top = std::max(top, point.octave);
  // Adding in size_t keeps the largest possible octave from overflowing an int.
  vector<KeyPointList> lists(top + size_t{1});
  // The border is measured in the image's coordinates, so this has to come before the points are
  // scaled down to their levels.
  KeyPointsFilter::removeByImageBorder(given, image_size, orb.edge_threshold);
  for (const KeyPoint& point : given) {
    const int level = std::max(point.octave, 0);
    lists[level].emplace_back(point).pt *= 1 / scale_of(orb, level);
  }
  return lists;
}

// Blurs the levels as it goes. False after a report.
bool describe(const ORBFeatureDetector& orb, vector<Mat>& levels, const vector<KeyPointList>& lists,
              OutArr output) {
  int count = 0;
  for (const KeyPointList& list : lists) count += static_cast<int>(list.size());
  // Having no points counts as success, with the output released.
  if (count == 0) {
    output.release();
    return true;
  }
  if (!create_output(output, {kDescriptorBytes, count}, CV_8UC1)) return false;
  const Mat descriptors = output.getMat();
  vector<Point> pattern;
  orb.buildPartterns(pattern);

  int row = 0;
  for (size_t i = 0; i < lists.size(); ++i) {
    if (lists[i].empty()) continue;
    // A view into the shared matrix, of just the size that get_desc asks for. Rows advance level
    // by level, in the order in which merged lists the points, so row i belongs to keypoint i.
    Mat block = descriptors.rowRange(row, row + static_cast<int>(lists[i].size()));
    row += block.rows;
    // Overwrites the level, so whatever needs the sharp pixels, such as scoring and orientation,
    // must be done by now. Levels without points are skipped.
    blur7x7(levels[i]);
    get_desc(levels[i], lists[i], block, pattern, kDescriptorBytes, orb.WTA_K, noArr());
  }
  return true;
}

// False after a report.
bool detect_and_describe(const ORBFeatureDetector& orb, const Mat& image, const Mat& mask,
                         KeyPointList& keypoints, OutArr descriptors, bool use_provided) {
  const Mat grey = grey_of(image, kGetSite);
  if (grey.empty()) return false;
  vector<KeyPointList> lists;
  if (use_provided) lists = by_level(orb, keypoints, grey.size());
  // Given points set the number of levels by their highest octave, whatever n_levels says.
  const int64_t level_count = use_provided ? std::ssize(lists) : orb.n_levels;

  OrbPyramid pyramid(orb, grey, use_provided ? Mat() : usable_mask(grey, mask, kFastMaskSite),
                     descriptors.needed());
  vector<Mat> levels, masks;
  while (std::ssize(levels) < level_count) {
    if (!pyramid.next()) return false;
    levels.push_back(pyramid.level());
    masks.push_back(pyramid.mask());
  }
  // Given points are not oriented here, so the pattern is later turned by the angle they came
  // with.
  if (!use_provided) {
    calKeyPoints(levels, masks, lists, orb.n_features, orb.scale_factor, orb.first_level,
                 orb.edge_threshold, orb.patch_size, orb.score_type, orb.fast_threshold);
  }
  // Given points near the border were dropped by by_level, so the caller's list can get shorter
  // here too.
  keypoints = merged(orb, lists);
  return !descriptors.needed() || describe(orb, levels, lists, descriptors);
}

}  // namespace

float get_scale(int level, int first_level, double scale_factor) {
  // Level 3 with first_level 0 and a factor of 1.2 gives 1.728. The first level gives 1, and with
  // a factor above 1 the levels before it give less than 1. Subtracting as doubles avoids int
  // overflow.
  return static_cast<float>(std::pow(scale_factor, static_cast<double>(level) - first_level));
}

void calKeyPoints(const vector<Mat>& levels, const vector<Mat>& masks, vector<KeyPointList>& lists,
                  int n_features, float scale_factor, int first_level, int edge_threshold,
                  int patch_size, int score_type, int fast_threshold) {
  const int count = static_cast<int>(levels.size());
  // Gathers the settings for the helpers, with one quota for each level passed in. Detection does
  // not read WTA_K, so its value has no effect here.
  ORBFeatureDetector orb(n_features, scale_factor, count, edge_threshold, first_level, /*wta_k=*/2,
                         score_type, patch_size);
  orb.fast_threshold = fast_threshold;
  lists.clear();
  reporting_exceptions(kGetSite, [&] {
    const vector<int> quotas = quotas_of(orb);
    for (int i = 0; i < count; ++i) {
      // Levels beyond the end of masks get an empty one. A lone level is spread over the grid,
      // while several are ranked by response alone.
      KeyPointList corners = corners_of(orb, levels[i], i < std::ssize(masks) ? masks[i] : Mat());
      (count == 1 ? spread : rank)(orb, levels[i], quotas[i], corners);
      label(orb, i, corners);
      lists.push_back(std::move(corners));
    }
    // Needs lists and levels under the same index and in the same coordinates, so it runs before
    // the lists are merged.
    calOrientation(levels, lists, patch_size);
  });
}

ORBFeatureDetector::ORBFeatureDetector() = default;

ORBFeatureDetector::ORBFeatureDetector(int features, float scale, int levels, int edge, int first,
                                       int wta_k, int score, int patch)
    : n_features(features),
      n_levels(levels),
      edge_threshold(edge),
      first_level(first),
      WTA_K(wta_k),
      scale_factor(scale),
      score_type(score),
      patch_size(patch) {}

void ORBFeatureDetector::get(InArr image, InArr mask, KeyPointList& keypoints, OutArr descriptors,
                             bool useProvided) const {
  check(patch_size >= 2, "patch_size >= 2", kGetSite);
  if ((useProvided && !descriptors.needed()) || image.empty()) return;

  // Stays false if an exception cuts the work short, so that case ends in the same cleanup as a
  // reported failure.
  bool done = false;
  reporting_exceptions(kGetSite, [&] {
    done = detect_and_describe(*this, image.getMat(), mask.getMat(), keypoints, descriptors,
                               useProvided);
  });
  if (done) return;
  // Both go, so that no point is left with another's row.
  keypoints.clear();
  // An output of fixed size cannot be released, so it is left alone.
  if (!descriptors.fixedSize()) descriptors.release();
}

void ORBFeatureDetector::get(InArr image, InArr mask, KeyPointList& keypoints) const {
  if (n_levels == 1) {
    get(image, mask, keypoints, noArr());
  } else {
    get_opt(image, mask, keypoints);
  }
}

void ORBFeatureDetector::get_opt(InArr image, InArr mask, KeyPointList& keypoints) const {
  check(patch_size >= 2, "patch_size >= 2", kGetOptSite);
  reporting_exceptions(kGetOptSite, [&] {
    const Mat grey = image.getMat();
    // This returns before the clear, so the caller's list is left as it was.
    if (grey.empty() || first_level != 0 || !is_grey(grey)) return;
    keypoints.clear();

    const vector<int> quotas = quotas_of(*this);
    OrbPyramid pyramid(*this, grey, usable_mask(grey, mask.getMat(), kFastMaskSite),
                       /*for_descriptors=*/false);
    vector<KeyPointList> lists;
    for (int i = 0; i < n_levels; ++i) {
      if (!pyramid.next()) return;
      KeyPointList& corners =
          lists.emplace_back(corners_of(*this, pyramid.level(), pyramid.mask()));
      rank(*this, pyramid.level(), quotas[i], corners);
      label(*this, i, corners);
    }
    // Stored only once the last level is done, so a pyramid that stops early leaves the list
    // empty.
    keypoints = merged(*this, lists);
  });
}

}  // namespace ivx
