// Following an affine map along a row in 16.16 fixed point, and sampling there.
#pragma once

#include <algorithm>
#include <cstdint>

#include "platform/arithmetic.h"
#include "platform/plane.h"

namespace velmora {

// A source position that steps with the destination's columns. It has 64 bits, so that a position
// far outside never wraps back into the image.
struct AffineCursor {
  static constexpr int kBits = 16;
  static constexpr int kOne = 1 << kBits;

  int64_t x;
  int64_t y;
  int32_t step_x;
  int32_t step_y;

  // At a destination pixel, for a row-major 2 x 3 matrix whose values are rounded one by one.
  static AffineCursor at(const float* m, int column, int row) {
    const auto fixed = [](float value) { return truncate_to_int(double{value * kOne} + 0.5); };
    const auto along = [&](const float* line) {
      return int64_t{fixed(line[0])} * column + int64_t{fixed(line[1])} * row + fixed(line[2]);
    };
    return {along(m), along(m + 3), fixed(m[0]), fixed(m[3])};
  }

  void advance() {
    x += step_x;
    y += step_y;
  }

  // The pixel that holds the position.
  int64_t column() const { return x >> kBits; }
  int64_t row() const { return y >> kBits; }

  bool inside(int width, int height) const {
    return x >= 0 && y >= 0 && column() < width && row() < height;
  }

  // Between the sample at `corner` and those `right` and `down` bytes on. Each step floors.
  int interpolate(const uint8_t* corner, int right, int down) const {
    const auto blend = [](int a, int b, int64_t position) {
      return a + (((b - a) * static_cast<int>(position & (kOne - 1))) >> kBits);
    };
    return blend(blend(corner[0], corner[right], x), blend(corner[down], corner[down + right], x),
                 y);
  }

  // For a position inside the plane, whose last column and row are their own neighbours.
  int interpolate(Plane<const uint8_t> plane) const {
    const int left = static_cast<int>(column()), top = static_cast<int>(row());
    return interpolate(plane.row(top) + left, left + 1 < plane.width ? 1 : 0,
                       top + 1 < plane.height ? plane.pitch : 0);
  }
};

}  // namespace velmora
