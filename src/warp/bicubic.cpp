/*
 * Resizes three planes of 16-bit samples by separable cubic convolution, along the rows first and
 * then down the columns. RGB_ReSize builds one weight table and one table of column positions,
 * which the planes share because they have the same size. For a destination row, four horizontally
 * filtered source rows are held in a ring of buffers and blended. Weights are Q10, so filtered
 * rows carry 10 fraction bits and the blend removes 20. Images of equal size are copied without
 * tables.
 */
#include "warp/bicubic.h"

#include <algorithm>
#include <array>
#include <limits>

#include "platform/band.h"
#include "platform/buffer.h"
#include "platform/image.h"
#include "platform/result.h"

using namespace velmora;

namespace {

constexpr int kOne = 1024;
constexpr int kWeightCount = 2 * (kOne + 1);
constexpr int kTaps = 4;
constexpr int kPlaneCount = 3;
constexpr int kMaxSample = 1023;

struct Position {
  int index;
  int fraction;
};

// Going from 1920 to 1280, i = 3 falls on 4.5: index 4 and fraction 512. Rounding can give a
// fraction of 1024 without moving the index on; the weights then select sample index + 1, which is
// why the table has a pair for 1024 too.
Position position_of(int i, int source_size, int size) {
  const float position = static_cast<float>(source_size) / size * i;
  const int index = static_cast<int>(position);
  return {index, static_cast<int>((position - index) * kOne + 0.5f)};
}

// The weights of the samples index - 1 .. index + 2.
std::array<int32_t, kTaps> taps_at(const int32_t* weights, int fraction) {
  // The two left taps lie fraction and 1 + fraction away, the right ones 1 - fraction and 2 -
  // fraction. A fraction of 0 gives 0, 1024, 0, 0, which is the sample itself.
  const int32_t* before = weights + 2 * fraction;
  const int32_t* after = weights + 2 * (kOne - fraction);
  return {before[1], before[0], after[0], after[1]};
}

void filter_row(const uint16_t* source, int source_width, const _tag_RESIZEALPHA* columns,
                const int32_t* weights, Band inner, int32_t* __restrict filtered, int width) {
  for (int x = 0; x < width; ++x) {
    const std::array taps = taps_at(weights, columns[x].fraction);
    const bool inside = x >= inner.begin && x < inner.end;
    int32_t sum = 0;
    for (int t = 0; t < kTaps; ++t) {
      const int column = columns[x].index - 1 + t;
      sum += taps[t] * source[inside ? column : std::clamp(column, 0, source_width - 1)];
    }
    filtered[x] = sum;
  }
}

// The sum is wide, for samples beyond their 10 bits.
void blend_rows(const std::array<const int32_t*, kTaps>& rows,
                const std::array<int32_t, kTaps>& taps, uint16_t* __restrict destination,
                int width) {
  for (int x = 0; x < width; ++x) {
    int64_t sum = 1 << 19;
    for (int t = 0; t < kTaps; ++t) sum += int64_t{taps[t]} * rows[t][x];
    // The outer weights are zero or negative, so next to a sharp edge the sum can leave 0..1023.
    destination[x] = std::clamp<int32_t>(sum >> 20, 0, kMaxSample);
  }
}

// Returns the columns whose taps all lie inside the source.
Band fill_columns(_tag_RESIZEALPHA* columns, int source_width, int width) {
  // The index never falls as x grows, so one range is enough, and it stays empty if no column
  // qualifies. From 8 to 16 columns the index is x / 2, which gives columns 2 to 11.
  Band inner{width, 0};
  for (int x = 0; x < width; ++x) {
    const auto [index, fraction] = position_of(x, source_width, width);
    columns[x] = {static_cast<int16_t>(index), static_cast<uint16_t>(fraction)};
    if (index > 0) inner.begin = std::min(inner.begin, x);
    if (index + 2 < source_width) inner.end = x + 1;
  }
  return inner;
}

Plane<uint16_t> samples_of(const Image& image, int index) {
  // The image's pitch counts bytes, the plane's counts samples.
  return {reinterpret_cast<uint16_t*>(image.plane[index]), image.width, image.height,
          image.pitch[0] / 2};
}

}  // namespace

// Cubic convolution with a = -0.5.
void InitCubicCoeffTab(int32_t* weights) {
  for (int k = 0; k <= kOne; ++k) {
    const float t = static_cast<float>(k) / kOne, s = 1 + t;
    const float near = 1.5f * t * t * t - 2.5f * t * t + 1;
    const float far = -0.5f * s * s * s + 2.5f * s * s - 4 * s + 2;
    weights[2 * k] = static_cast<int32_t>(kOne * near + 0.5f);
    weights[2 * k + 1] = static_cast<int32_t>(kOne * far + 0.5f);
  }
}

void Resize_Bicubic_8u_C1(const uint16_t* source, int source_width, int source_height,
                          int source_step, uint16_t* destination, int width, int height,
                          int destination_step, int inner_start, int inner_end,
                          const _tag_RESIZEALPHA* columns, const int32_t* weights,
                          int32_t** row_buffers, int first_row, int end_row) {
  const Plane<const uint16_t> input{source, source_width, source_height, source_step};
  const Plane<uint16_t> output{destination, width, height, destination_step};
  if (input.empty()) return;

  // Source row r lives in buffer r % 4, so the rows of a window never displace each other.
  std::array<int, kTaps> held{-1, -1, -1, -1};
  for (int y = std::max(first_row, 0); y < std::min(end_row, height); ++y) {
    // The position uses the full height, so a call for some of the rows gives what a call for all
    // of them would.
    const auto [index, fraction] = position_of(y, source_height, height);
    std::array<const int32_t*, kTaps> window;
    for (int t = 0; t < kTaps; ++t) {
      const int row = std::clamp(index - 1 + t, 0, source_height - 1), slot = row % kTaps;
      // When the window moves from rows 4..7 to 5..8, only row 8 is filtered, into the buffer that
      // row 4 had.
      if (held[slot] != row) {
        filter_row(input.row(row), source_width, columns, weights, {inner_start, inner_end},
                   row_buffers[slot], width);
        held[slot] = row;
      }
      window[t] = row_buffers[slot];
    }
    blend_rows(window, taps_at(weights, fraction), output.row(y), width);
  }
}

int RGB_ReSize(void* memory, Image* source, Image* destination) {
  const int width = destination->width, height = destination->height;
  if (source->width == width && source->height == height) {
    for (int i = 0; i < kPlaneCount; ++i) {
      copy_plane(samples_of(*source, i), samples_of(*destination, i));
    }
    return kOk;
  }
  if (std::min({source->width, source->height, width, height}) <= kTaps) return kInvalidArgument;
  // A column's index is stored in 16 signed bits.
  if (source->width > std::numeric_limits<int16_t>::max()) return kUnsupported;

  const Buffer<int32_t> rows(memory, kTaps, width);
  const Buffer<_tag_RESIZEALPHA> columns(memory, width);
  const Buffer<int32_t> weights(memory, kWeightCount);
  if (!rows || !columns || !weights) return kOutOfMemory;
  InitCubicCoeffTab(weights.data());
  const Band inner = fill_columns(columns.data(), source->width, width);

  int32_t* row_buffers[kTaps] = {rows.row(0), rows.row(1), rows.row(2), rows.row(3)};
  for (int i = 0; i < kPlaneCount; ++i) {
    const Plane<uint16_t> input = samples_of(*source, i), output = samples_of(*destination, i);
    Resize_Bicubic_8u_C1(input.data, input.width, input.height, input.pitch, output.data, width,
                         height, output.pitch, inner.begin, inner.end, columns.data(),
                         weights.data(), row_buffers, 0, height);
  }
  return kOk;
}
