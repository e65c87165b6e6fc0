/*
 * Removes keypoints from a list in place, by mask, distance to the border, size or response. The
 * first three leave the survivors in their order, while the cut by response also sorts them, best
 * first. Its coarse cut and its sort both compare by rank_of, so they agree on responses that are
 * not numbers.
 */
#include "kpr/features2d/keypoint_filter.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

#include "Modules/features2d/src/pixels.h"

using namespace velmora;

namespace ivx {
namespace {

constexpr char kFile[] = "src/Modules/features2d/src/keypoint";

// A response that is not a number ranks last, so that the order stays strict.
float rank_of(const KeyPoint& point) {
  return std::isnan(point.response) ? -std::numeric_limits<float>::infinity() : point.response;
}

// Drops what ranks below the n-th point, which spares the sort most of a long list.
void drop_below_nth(KeyPointList& keypoints, int n) {
  // The ranks are copied because nth_element shuffles its input, and the stable sort later settles
  // ties by the order of the list.
  vector<float> ranks(keypoints.size());
  std::ranges::transform(keypoints, ranks.begin(), rank_of);
  std::nth_element(ranks.begin(), ranks.begin() + n - 1, ranks.end(), std::greater());
  // Ties with the n-th point survive, so more than n can remain. Ranks 9, 7, 7, 5 with n = 2 leave
  // three, and the caller's sort and erase then keep 9 and the earlier 7.
  std::erase_if(keypoints, [&](const KeyPoint& point) { return rank_of(point) < ranks[n - 1]; });
}

}  // namespace

void KeyPointsFilter::removeByPixelsMask(KeyPointList& keypoints, const Mat& mask) {
  constexpr Site kSite{
      "static void ivx::KeyPointsFilter::removeByPixelsMask(ivx::KeyPointList&, const ivx::Mat&)",
      kFile, 1};
  if (mask.empty() || !check(is_grey(mask), "mask.type() == TYPE_8UC1", kSite)) return;
  std::erase_if(keypoints, [&](const KeyPoint& point) {
    const Point pixel = nearest_pixel(point.pt);
    // The inside test has to come first, as it guards the read of the mask.
    return !pixel.inside({0, 0, mask.cols, mask.rows}) || mask.at<uchar>(pixel) == 0;
  });
}

void KeyPointsFilter::removeByImageBorder(KeyPointList& keypoints, Size imageSize, int borderSize) {
  if (borderSize <= 0) return;
  // Doubled in 64 bits so that a huge border cannot wrap. A border of 31 on a side of 60 leaves
  // nothing, since 62 >= 60.
  if (2 * int64_t{borderSize} >= std::min(imageSize.width, imageSize.height)) {
    keypoints.clear();
    return;
  }
  std::erase_if(keypoints, [&](const KeyPoint& point) {
    const Point pixel = nearest_pixel(point.pt);
    // Both ends are kept: with a width of 100 and a border of 10, x from 10 to 90 stays.
    return pixel.x < borderSize || pixel.x > imageSize.width - borderSize || pixel.y < borderSize ||
           pixel.y > imageSize.height - borderSize;
  });
}

void KeyPointsFilter::removeByKeypointSize(KeyPointList& keypoints, float minSize, float maxSize) {
  constexpr Site kSite{
      "static void ivx::KeyPointsFilter::removeByKeypointSize(ivx::KeyPointList&, float, float)",
      kFile, 62};
  check(minSize >= 0, "minsize >= 0", kSite);
  check(maxSize >= 0, "maxsize >= 0", kSite.at(63));
  check(minSize <= maxSize, "minsize <= maxsize", kSite.at(64));
  std::erase_if(keypoints, [&](const KeyPoint& point) {
    return point.size < minSize || point.size > maxSize;
  });
}

void KeyPointsFilter::retainBest(KeyPointList& keypoints, int n, bool sortAll) {
  constexpr Site kSite{
      "static void ivx::KeyPointsFilter::retainBest(ivx::KeyPointList&, int, bool)", kFile, 1};
  // Zero empties the list, a negative n keeps it whole, and an n of at least its size changes
  // nothing unless sortAll asks for the order.
  if (n == 0) keypoints.clear();
  const bool cuts = n > 0 && keypoints.size() > static_cast<size_t>(n);
  // This only saves work. The sort and the erase below give the same result without it.
  if (cuts) reporting_exceptions(kSite, [&] { drop_below_nth(keypoints, n); });
  if (cuts || sortAll) std::ranges::stable_sort(keypoints, std::greater(), rank_of);
  if (cuts) keypoints.erase(keypoints.begin() + n, keypoints.end());
}

}  // namespace ivx
