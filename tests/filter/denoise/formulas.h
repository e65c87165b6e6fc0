// The pyramid's steps for one pixel, written the obvious way.
#pragma once

#include <algorithm>
#include <array>

#include "platform/plane.h"

namespace velmora::test {

// Pixel (x, y) of the whole reduced image.
inline int reduced(Plane<uint8_t> source, int x, int y) {
  const auto weights = [](int index, int length) {
    if (index == 0) return std::array{0, 1, 1};
    return length <= 2 * index + 2 ? std::array{1, 1, 0} : std::array{1, 2, 1};
  };
  int sum = 0, total = 0;
  for (int j = 0; j < 3; ++j) {
    for (int i = 0; i < 3; ++i) {
      const int weight = weights(x, source.width)[i] * weights(y, source.height)[j];
      const int column = std::clamp(2 * x + i - 1, 0, source.width - 1);
      sum += weight * source.clamped_row(2 * y + j - 1)[column];
      total += weight;
    }
  }
  return (sum + total / 2) / total;
}

template <class Sample>
int expanded(Plane<Sample> coarse, int x, int y) {
  const auto at = [&](int i, int j) {
    return coarse.clamped_row(j / 2)[std::min(i / 2, coarse.width - 1)];
  };
  return (at(x, y) + at(x + 1, y) + at(x, y + 1) + at(x + 1, y + 1) + 2) >> 2;
}

// The position whose value `index` shows, in a block that ends at `end`.
inline int shown(int index, int end, int length) {
  return index % 2 && index == end - 1 && end >= (length & ~1) ? index - 1 : index;
}

}  // namespace velmora::test
