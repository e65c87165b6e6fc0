/*
 * Picks well separated corner points from an image. A corner response is computed per pixel, weak
 * values are zeroed, local maxima are collected strongest first, and a greedy pass drops those too
 * close to one already taken. The order matters: sorting before the spacing test is what lets the
 * stronger of two close corners win.
 */
#include "kpr/imgproc/good_features.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>

#include "kpr/core/matrix.h"
#include "kpr/imgproc/corner.h"
#include "kpr/imgproc/mask.h"
#include "kpr/imgproc/morphology.h"
#include "platform/arithmetic.h"

using namespace velmora;

namespace ivx {
namespace {

constexpr Site kSite{
    "void ivx::goodFeaturesToTrack(ivx::InArr, ivx::OutArr, int, double, double, ivx::InArr, bool, "
    "double)",
    "src/Modules/imgproc/src/featureselect", 24};

// Zeroes what does not exceed `quality` times the greatest response that the mask admits.
void drop_weak(Mat& response, const Mat& mask, double quality) {
  double greatest = 0;
  cv::minMaxLoc(response, nullptr, &greatest, nullptr, nullptr, mask);
  // The product is truncated and the comparison is strict: a greatest response of 1055 at quality
  // 0.01 gives 10, so 11 survives and 10 does not.
  const int threshold = truncate_to_int(greatest * quality);
  for (int y = 0; y < response.rows; ++y) {
    int* row = response.ptr<int>(y);
    for (int x = 0; x < response.cols; ++x) row[x] = row[x] > threshold ? row[x] : 0;
  }
}

// The inner pixels that no neighbour exceeds, strongest first. A masked pixel's response is 0.
vector<Point> peaks_of(const Mat& response) {
  Mat greatest;
  ivx::dilate(response, greatest);
  vector<Point> peaks;
  for (int y = 1; y + 1 < greatest.rows; ++y) {
    const int *row = response.ptr<int>(y), *greatest_row = greatest.ptr<int>(y);
    for (int x = 1; x + 1 < greatest.cols; ++x) {
      // Equal neighbours on a plateau all qualify here; thinning them out is left to the distance
      // test.
      if (row[x] != 0 && row[x] == greatest_row[x]) peaks.emplace_back(x, y);
    }
  }
  // A stable sort keeps equal responses in scan order, so the result does not vary between runs.
  std::ranges::stable_sort(peaks, std::greater(), [&](Point p) { return response.at<int>(p); });
  return peaks;
}

// The accepted corners in square cells, so that a candidate meets only those of nine cells.
class DistanceGrid {
 public:
  // Rounding the side down does not hide a near corner. At distance 10.4 the side is 10, and
  // whole-pixel corners outside the nine cells differ by at least 11 along one axis.
  DistanceGrid(Size image, double distance)
      : squared_distance_(distance * distance),
        side_(round_to_int(distance)),
        size_((image.width - 1) / side_ + 1, (image.height - 1) / side_ + 1),
        cells_(size_.area()) {}

  // Adds the corner unless one of those before it is too near.
  bool accept(Point corner) {
    const int column = corner.x / side_, row = corner.y / side_;
    for (int y = std::max(row - 1, 0); y <= std::min(row + 1, size_.height - 1); ++y) {
      for (int x = std::max(column - 1, 0); x <= std::min(column + 1, size_.width - 1); ++x) {
        for (const Point2f& other : cells_[y * size_.width + x]) {
          const Point2f gap = other - Point2f(corner);
          // The comparison is strict, so a corner at exactly the minimum distance is kept.
          if (gap.dot(gap) < squared_distance_) return false;
        }
      }
    }
    cells_[row * size_.width + column].emplace_back(corner);
    return true;
  }

 private:
  // Members are initialised in this order, and size_ needs side_ just as cells_ needs size_.
  double squared_distance_;
  int side_;
  Size size_;
  vector<vector<Point2f>> cells_;
};

vector<Point2f> separated(const vector<Point>& peaks, Size image, int limit, double distance) {
  std::optional<DistanceGrid> grid;
  // Distinct pixels are at least 1 apart, so a smaller distance could reject none, and below one
  // half the cell side could round to 0 and be divided by.
  if (distance >= 1) grid.emplace(image, distance);
  vector<Point2f> corners;
  for (const Point& peak : peaks) {
    // The limit counts accepted corners rather than peaks examined, and 0 means no limit.
    if (limit > 0 && std::ssize(corners) == limit) break;
    if (!grid || grid->accept(peak)) corners.emplace_back(peak);
  }
  return corners;
}

}  // namespace

void goodFeaturesToTrack(InArr image, OutArr corners, int maxCorners, double qualityLevel,
                         double minDistance, InArr mask, bool useHarrisDetector, double k) {
  check(qualityLevel > 0 && minDistance >= 0 && maxCorners >= 0,
        "qualityLevel > 0 && minDistance >= 0 && maxCorners >= 0", kSite);
  reporting_exceptions(kSite, [&] {
    const Mat source = image.getMat();
    const Mat allowed = usable_mask(source, mask.getMat(), kSite.at(25));
    // Released up front, so that an early return or an empty result does not leave earlier corners
    // behind.
    if (!corners.fixedSize()) corners.release();

    Mat response;
    if (useHarrisDetector) {
      ivx::cornerHarris(source, response, allowed, k);
    } else {
      ivx::cornerMinEigenVal(source, response, allowed);
    }
    if (response.empty()) return;
    drop_weak(response, allowed, qualityLevel);

    const auto found = separated(peaks_of(response), response.size(), maxCorners, minDistance);
    const int type = CV_MAKETYPE(corners.fixedType() ? corners.depth() : CV_32F, 2);
    if (!found.empty() && create_output(corners, {1, static_cast<int>(found.size())}, type)) {
      Mat(found).convertTo(corners, type);
    }
  });
}

}  // namespace ivx
