// The sliding square window of the box filters and the box unsharp mask.
//
// Accumulator j holds, summed over the window's rows, the first j samples of each row extended by
// `radius` copies of either end sample. A window's sum is the difference of two accumulators,
// whatever the radius. They wrap on wide planes; a sum that fits in 32 bits is exact all the same.
#pragma once

#include <cstdint>

#include "platform/band.h"
#include "platform/plane.h"

namespace velmora {

// One window's accumulators, and a hundred more that keep workers off each other's cache lines.
constexpr int64_t accumulator_length(int width, int radius) {
  return int64_t{2} * radius + width + 101;
}

constexpr int64_t window_area(int radius) {
  const int64_t side = int64_t{2} * radius + 1;
  return side * side;
}

// What turns the sum of an 8-bit window into its mean. It is truncated.
inline constexpr int kMeanBits = 22;
constexpr int mean_reciprocal(int radius) { return (1 << kMeanBits) / window_area(radius); }

// Adds the extended prefix sums of the row sample(0) .. sample(width - 1).
template <class Sample>
void add_prefix_sums(int32_t* __restrict accumulators, int width, int radius, Sample sample) {
  if (width <= 0) return;
  uint32_t sum = 0;
  const auto append = [&](uint32_t value) {
    sum += value;
    *++accumulators += sum;
  };
  *accumulators = 0;
  for (int i = 0; i < radius; ++i) append(sample(0));
#pragma GCC unroll 4
  for (int x = 0; x < width; ++x) append(sample(x));
  for (int i = 0; i < radius; ++i) append(sample(width - 1));
}

// The sum of the window centred on column x.
inline int32_t window_sum(const int32_t* accumulators, int x, int radius) {
  return static_cast<uint32_t>(accumulators[x + 2 * radius + 1]) - accumulators[x];
}

// Takes a window with cleared accumulators down `rows`: add(row) fills it, slide(entering row,
// leaving row) moves it, and output(y) is called whenever it is centred on a row.
// The source is a Plane, or hands out rows as one does.
template <class Source, class Add, class Slide, class Output>
void slide_window(const Source& source, Band rows, int radius, Add add, Slide slide,
                  Output output) {
  if (source.empty() || rows.empty()) return;
  for (int y = rows.begin - radius; y <= rows.begin + radius; ++y) add(source.clamped_row(y));
  output(rows.begin);
  for (int y = rows.begin + 1; y < rows.end; ++y) {
    slide(source.clamped_row(y + radius), source.clamped_row(y - radius - 1));
    output(y);
  }
}

}  // namespace velmora
