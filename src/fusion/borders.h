// The margins around the part of a block that is fused.
#pragma once

#include <array>

#include "platform/plane.h"

namespace velmora {

struct Borders {
  int left = 0;
  int right = 0;
  int top = 0;
  int bottom = 0;

  // The exported routines take borders as four ints in this order.
  static constexpr Borders from(const int* sides) {
    return {sides[0], sides[1], sides[2], sides[3]};
  }
  constexpr std::array<int, 4> sides() const { return {left, right, top, bottom}; }

  // The same margins in the chroma of a 4:2:0 image.
  constexpr Borders halved() const { return {left >> 1, right >> 1, top >> 1, bottom >> 1}; }

  // What they leave of an image.
  constexpr Rect interior(int width, int height) const {
    return {left, top, width - right, height - bottom};
  }
};

}  // namespace velmora
