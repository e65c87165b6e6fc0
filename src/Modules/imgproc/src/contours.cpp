/*
 * Measures lists of float points: the upright box around them, and the signed area of the polygon
 * they trace. Both read through a small wrapper that settles how many points may be read, so that
 * a wrong type is reported and still stays within the stored bytes. No points give an empty box
 * and an area of 0.
 */
#include "kpr/imgproc/contours.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "kpr/core/check.h"
#include "platform/arithmetic.h"

using namespace velmora;

namespace ivx {
namespace {

constexpr char kFile[] = "src/Modules/imgproc/src/contours";
constexpr Site kRectSite{"ivx::Rect ivx::boundingRect(ivx::InArr)", kFile, 11};
constexpr Site kAreaSite{"double ivx::convexPolyArea(ivx::InArr, bool)", kFile, 36};

// An array's bytes as points. One that is no list of points counts as its first point alone.
class PointList {
 public:
  PointList(InArr points, const Site& site) : matrix_(points.getMat()) {
    const int count = matrix_.checkVector(2);
    check(count >= 0 && matrix_.depth() == CV_32F, "count >= 0 && (points.depth() == TYPE_32F)",
          site);
    // The bytes that can be read in one run: the whole matrix, or its first row if there are gaps
    // between rows.
    const size_t run = matrix_.isContinuous() ? matrix_.total() : std::max(matrix_.cols, 0);
    const size_t stored = matrix_.empty() ? 0 : run * matrix_.elemSize() / sizeof(Point2f);
    // A count of -1 becomes 1, and the stored bytes then limit it. Five points of 16-bit integers
    // hold 20 bytes, and so count as two.
    size_ = std::min<size_t>(std::max(count, 1), stored);
  }

  size_t size() const { return size_; }

  Point2f operator[](size_t index) const {
    float xy[2];  // copied, since a matrix of the wrong depth need not be aligned
    std::memcpy(xy, matrix_.data + index * sizeof xy, sizeof xy);
    return {xy[0], xy[1]};
  }

 private:
  Mat matrix_;
  size_t size_;
};

}  // namespace

Rect boundingRect(InArr points) {
  Rect bounds;
  reporting_exceptions(kRectSite, [&] {
    const PointList list(points, kRectSite);
    if (list.size() == 0) return;
    Point2f low = list[0], high = low;
    for (size_t i = 1; i < list.size(); ++i) {
      const Point2f point = list[i];
      low = {std::min(low.x, point.x), std::min(low.y, point.y)};
      high = {std::max(high.x, point.x), std::max(high.y, point.y)};
    }
    // The size is the spread itself rounded up, apart from the floored corner: x from 1.5 to 4
    // gives x = 1 and width 3. A single point has width and height 0.
    bounds = {truncate_to_int(std::floor(low.x)), truncate_to_int(std::floor(low.y)),
              truncate_to_int(std::ceil(high.x - low.x)),
              truncate_to_int(std::ceil(high.y - low.y))};
  });
  return bounds;
}

double convexPolyArea(InArr points, bool positive) {
  double area = 0;
  reporting_exceptions(kAreaSite, [&] {
    const PointList list(points, kAreaSite);
    if (list.size() < 2) return;
    for (size_t i = 0; i < list.size(); ++i) {
      // The shoelace formula; the modulo joins the last point to the first. For (0, 0), (4, 0),
      // (0, 3) the terms add up to 12, and the area is 6, or -6 when `positive` is false.
      // Reversing the order of the points also flips the sign.
      const Point2f from = list[i], to = list[(i + 1) % list.size()];
      area += from.x * to.y - to.x * from.y;
    }
    area *= positive ? 0.5 : -0.5;
  });
  return area;
}

}  // namespace ivx
