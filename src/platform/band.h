// Runs of rows, and cutting a plane into them.
#pragma once

#include "platform/arithmetic.h"
#include "platform/plane.h"

namespace velmora {

// A run of rows (or columns, points or frames); the end is exclusive.
struct Band {
  int begin = 0;
  int end = 0;

  constexpr int size() const { return end - begin; }
  constexpr bool empty() const { return end <= begin; }
};

// Band `index` of `total` rows cut into `count`. All have total / count rows, rounded down to a
// multiple of `multiple` and so possibly none, but for the last, which takes the rest.
constexpr Band band_of(int total, int count, int index, int multiple = 1) {
  const int size = round_down(total / count, multiple);
  return {index * size, index == count - 1 ? total : (index + 1) * size};
}

constexpr Rect rect_of(Band columns, Band rows) {
  return {columns.begin, rows.begin, columns.end, rows.end};
}

}  // namespace velmora
