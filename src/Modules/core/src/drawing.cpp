/*
 * Walks the points of a segment by computing each one afresh from the origin, so that rounding
 * does not build up and steps of any size, back or forth, land on the same points.
 */
#include "kpr/core/drawing.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>

#include "kpr/core/check.h"
#include "platform/arithmetic.h"

using namespace velmora;

namespace ivx {
namespace {

constexpr Site kSite{"ivx::SimpleLineIterator::SimpleLineIterator(ivx::Point, ivx::Point, int)",
                     "src/Modules/core/src/drawing", 130};

// Limited, so that the count of points is still an int.
int difference(int from, int to) {
  // From the lowest int to the highest the distance is cut to 2147483646, which makes 2147483647
  // points.
  constexpr int64_t kLimit = std::numeric_limits<int>::max() - 1;
  return static_cast<int>(std::clamp(int64_t{to} - from, -kLimit, kLimit));
}

}  // namespace

SimpleLineIterator::SimpleLineIterator(Point start, Point end, int mode)
    : index(0),
      dx(difference(start.x, end.x)),
      dy(difference(start.y, end.y)),
      origin(start),
      point(start) {
  // On a tie the walk goes along x.
  along_y = mode == ALONG_Y || (mode != ALONG_X && std::abs(dx) < std::abs(dy));
  const int major = along_y ? dy : dx;
  // Only reports: construction goes on with an extent of 0, which operator+= must not divide by.
  check(major != 0, along_y ? "absDy != 0" : "absDx != 0", along_y ? kSite.at(124) : kSite);
  extent = std::abs(major);
  count = extent + 1;
  step = major > 0 ? 1 : -1;
}

SimpleLineIterator& SimpleLineIterator::operator+=(int n) {
  if (index >= count) return *this;
  index = saturate<int>(int64_t{index} + n);
  if (index >= count || extent == 0) return *this;

  // On the major axis the division is exact.
  const auto advanced = [&](int from, int64_t by) {
    // With dx 5 and dy 2, index 3 gives y an offset of 3 * 2 / 5 = 1. The product is taken in 64
    // bits, where it fits.
    return saturate<int>(from + index * by / extent);
  };
  point = {advanced(origin.x, dx), advanced(origin.y, dy)};
  return *this;
}

}  // namespace ivx
