// The upscaler's luma passes, written the obvious way.
#pragma once

#include <cstdlib>
#include <utility>
#include <vector>

#include "support/images.h"
#include "upscale/trained_tables.h"

namespace velmora::test {

inline const int16_t* trained_table(int factor) {
  return factor == 2 ? sr_param_data : factor == 3 ? sr_param_data_3x_13 : sr_param_data_4x_13;
}

// The weight of `tap` for pixel (x, y) of a cell.
inline int weight_of(int factor, int census_class, int tap, int x, int y) {
  const int16_t* table = trained_table(factor);
  // A class holds 9 taps of 4 weights each, one for each pixel of the 2 x 2 cell.
  if (factor == 2) return table[36 * census_class + 4 * tap + 2 * y + x];
  if (factor == 3) {
    // The table has no weights for pixel (0, 0), which must not be asked for. A class thus holds
    // 13 taps of 8 weights: 26 for the two pixels of row 0, then 39 for each of the other rows.
    return table[104 * census_class + (y == 0 ? 2 * tap + x - 1 : 26 + 39 * (y - 1) + 3 * tap + x)];
  }
  // Laid out likewise, with 39 weights for row 0 and 52 for each of three further rows, 195 in
  // all.
  return table[195 * census_class + (y == 0 ? 3 * tap + x - 1 : 39 + 52 * (y - 1) + 4 * tap + x)];
}

inline int laplacian_at(Plane<const uint8_t> source, int x, int y) {
  const uint8_t* row = source.row(y);
  return source.row(y - 1)[x] + source.row(y + 1)[x] + row[x - 1] + row[x + 1] - 4 * row[x];
}

inline TestPlane<uint8_t> texture_of(Plane<const uint8_t> source) {
  const int width = source.width, height = source.height;
  TestPlane<uint8_t> edges(width, height), texture(width, height);
  paint(edges.plane(), [&](int x, int y) {
    return x > 0 && y > 0 && x < width - 1 && y < height - 1 &&
           std::abs(laplacian_at(source, x, y)) > 20;
  });
  // A TestPlane starts out as 0x5A, which would read as texture everywhere.
  fill_plane(texture.plane(), 0);
  for (int y = 2; y < height - 2; ++y) {
    // Centres are taken in whole groups of eight columns from column 2. A width of 46 gives
    // columns 2 to 41, and a width below 12 gives none.
    for (int x = 2; x <= (width - 4) / 8 * 8 + 1; ++x) {
      int marks = 0;
      for (int i = 0; i < 25; ++i) marks += edges.at(x + i % 5 - 2, y + i / 5 - 2);
      // A centre must be an edge itself and have at least five more edges in the 5 x 5 pixels
      // around it. It then marks itself and its four direct neighbours.
      if (!edges.at(x, y) || marks <= 5) continue;
      for (const int d : {-1, 0, 1}) texture.at(x + d, y) = texture.at(x, y + d) = 1;
    }
  }
  return texture;
}

// Position i of a row or column whose `count` seeds are seed(0), seed(1), ...
template <class Seed>
int interpolated(int i, int factor, int count, Seed seed) {
  const int k = i / factor, phase = i % factor;
  if (k >= count - 1) return seed(count - 1);
  int a = seed(k), b = seed(k + 1);
  if (phase == 0) return a;

  // The first and last gaps lack a seed on one side, so they use only the two seeds that enclose
  // them. This also keeps seed(k - 1) and seed(k + 2) within range.
  const bool outer = k == 0 || k == count - 2;
  int p = outer ? 0 : seed(k - 1), n = outer ? 0 : seed(k + 2);
  if (2 * phase == factor) {
    return outer ? (a + b + 1) >> 1 : std::clamp((9 * (a + b) - p - n + 8) >> 4, 0, 255);
  }
  // Past the middle the roles are mirrored, so that a is the nearer seed. With factor 3 between
  // 100 and 130, the outer formula gives 110 at phase 1 and 120 at phase 2.
  if (phase > 1) {
    std::swap(a, b);
    std::swap(p, n);
  }
  if (outer) return factor == 3 ? (2 * a + b + 2) / 3 : (3 * a + b + 2) >> 2;
  // Either set of weights adds up to 32768, which the shift by 15 divides out again.
  const int sum = factor == 3 ? 25486 * a + 10923 * b - 2427 * p - 1214 * n
                              : 28416 * a + 7424 * b - 2304 * p - 768 * n;
  return std::clamp((sum + 16384) >> 15, 0, 255);
}

// The base interpolation of the whole enlargement, cut off or continued to width x height.
inline TestPlane<uint8_t> base_of(Plane<const uint8_t> source, int factor, int width, int height) {
  TestPlane<uint8_t> across(width, source.height), base(width, height);
  // Rows come first and are rounded to bytes before the columns are done, so swapping the passes
  // could change the result.
  paint(across.plane(), [&](int x, int y) {
    return interpolated(x, factor, source.width, [&](int k) { return source.row(y)[k]; });
  });
  paint(base.plane(), [&](int x, int y) {
    return interpolated(y, factor, source.height, [&](int k) { return across.at(x, k); });
  });
  return base;
}

inline void filter_cell(Plane<const uint8_t> source, int factor, int x, int y,
                        Plane<uint8_t> output) {
  std::vector<int> taps;
  int sum = 0;
  for (int i = 0; i < 25; ++i) {
    const int dx = i % 5 - 2, dy = i / 5 - 2;
    // Keeps the 3 x 3 square of 9 taps for factor 2, and a diamond of 13 taps for the others.
    if (factor == 2 ? dx * dx + dy * dy > 2 : std::abs(dx) + std::abs(dy) > 2) continue;
    sum += taps.emplace_back(source.row(y + dy)[x + dx]);
  }
  const int count = static_cast<int>(taps.size());
  // On a flat patch of 100 the second form gives 1299 / 13 = 99, so all taps exceed it and the
  // code is all ones. The folding below turns that into class 0, where a flat patch also lands
  // with factor 2.
  const int mean = factor == 2 ? sum / 9 : (sum - 1) / 13;
  int code = 0;
  for (int k = 0; k < count; ++k) code += taps[k] > mean ? 1 << k : 0;
  // A pattern and its inverse share a class, which leaves 256 classes for 9 taps and 4096 for 13.
  if (code >> (count - 1)) code = (1 << count) - 1 - code;

  // Starts at 1 because pixel 0 of a cell is the source pixel, which the base already holds.
  for (int p = 1; p < factor * factor; ++p) {
    int value = 0;
    for (int k = 0; k < count; ++k) {
      value += taps[k] * weight_of(factor, code, k, p % factor, p / factor);
    }
    const int column = x * factor + p % factor, row = y * factor + p / factor;
    if (column < output.width && row < output.height) {
      output.row(row)[column] = std::clamp(value >> (factor == 2 ? 14 : 13), 0, 255);
    }
  }
}

// The whole enlargement, cut off or continued to width x height.
inline TestPlane<uint8_t> enlarged(Plane<const uint8_t> source, int factor, int width, int height) {
  const TestPlane<uint8_t> texture = texture_of(source);
  TestPlane<uint8_t> output = base_of(source, factor, width, height);
  for (int y = 2; y < source.height - 2; ++y) {
    for (int x = 2; x < source.width - 2; ++x) {
      if (texture.at(x, y)) filter_cell(source, factor, x, y, output.plane());
    }
  }
  return output;
}

}  // namespace velmora::test
