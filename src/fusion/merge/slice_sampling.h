// What the two slice builders share: where a row runs through a frame, and sampling along it.
#pragma once

#include <algorithm>
#include <cstdint>

#include "fusion/merge/slice_layout.h"
#include "platform/arithmetic.h"
#include "platform/band.h"
#include "warp/bilinear_sample.h"

namespace velmora::merge {

template <class Int>
constexpr Int whole_part(Int position) {
  return position >> kSliceFractionBits;
}

constexpr int fraction(int64_t position) { return static_cast<int>(position & (kSliceOne - 1)); }

// Scaled by 65536.
constexpr int blend(int first, int second, int share) {
  return first * (kSliceOne - share) + second * share;
}

// Between the sample at a position and the next in its row, scaled by 65536.
inline int blend_across(const Channel& channel, int x, int row) {
  return blend(channel.at(whole_part(x), row), channel.at(whole_part(x) + 1, row), fraction(x));
}

// Whether a position has all four of its neighbours.
inline bool is_inside(const Channel& channel, int64_t x, int64_t y) {
  return x >= 0 && whole_part(x) < channel.width - 1 && y >= 0 &&
         whole_part(y) < channel.height - 1;
}

inline uint8_t bilinear(const Channel& channel, int x, int y) {
  const int column = whole_part(x), row = whole_part(y);
  return bilinear_sample(channel.at(column, row), channel.at(column + 1, row),
                         channel.at(column, row + 1), channel.at(column + 1, row + 1), fraction(x),
                         fraction(y));
}

inline uint8_t sample_anywhere(const Channel& channel, int64_t x, int64_t y) {
  if (is_inside(channel, x, y)) return bilinear(channel, static_cast<int>(x), static_cast<int>(y));
  return channel.at(static_cast<int>(std::clamp<int64_t>(whole_part(x), 0, channel.width - 1)),
                    static_cast<int>(std::clamp<int64_t>(whole_part(y), 0, channel.height - 1)));
}

// The source of a row's first position, and the step to the next.
struct SourceLine {
  int x;
  int y;
  int dx;
  int dy;

  int64_t x_at(int k) const { return x + int64_t{k} * dx; }
  int64_t y_at(int k) const { return y + int64_t{k} * dy; }
};

// One frame's part of one slice row. Positions count from the row's first column.
struct FrameRow {
  Channel luma;
  Channel chroma[2];
  SourceLine line;
  SliceRow slice;
  int length;

  // Stores sample(k) at each of the positions.
  template <class Sample>
  void write_luma(Band positions, Sample sample) const {
    const SliceRow row = slice;  // byte stores could alias the member
    for (int k = positions.begin; k < positions.end; ++k) {
      *row.luma(k) = static_cast<uint8_t>(sample(k));
    }
  }

  // On an even row, stores sample(channel, k) for each pair, which starts at k.
  template <class Sample>
  void write_chroma(Band positions, Sample sample) const {
    const SliceRow row = slice;
    for (int c = 0; row.has_chroma && c < 2; ++c) {
      const Channel channel = chroma[c];
      for (int k = positions.begin; k < positions.end; k += 2) {
        *row.chroma(k, c) = static_cast<uint8_t>(sample(channel, k));
      }
    }
  }

  // Serves any line, by testing each position.
  void write_tested(Band positions) const {
    write_luma(positions, [&](int k) { return sample_anywhere(luma, line.x_at(k), line.y_at(k)); });
    write_chroma(positions, [&](const Channel& channel, int k) {
      return sample_anywhere(channel, line.x_at(k) >> 1, line.y_at(k) >> 1);
    });
  }
};

// The arguments of a builder.
struct SliceRegion {
  const Image& frame;
  const float* model;
  float scale_x;
  float scale_y;
  const Rect* crop;
  Band rows;
  Band columns;
  uint8_t* slice;  // the frame's first byte
  int pitch;
  int count;

  void build(void (*build_row)(FrameRow)) const {
    for (int y = rows.begin; y < rows.end && !columns.empty(); ++y) {
      const int index = y - rows.begin;
      SliceRow row{slice + std::ptrdiff_t{index} * pitch, count, index % 2 == 0};
      row.data = row.luma(columns.begin);
      build_row({luma_channel(frame),
                 {chroma_channel(frame, 0), chroma_channel(frame, 1)},
                 line_of(y),
                 row,
                 columns.size()});
    }
  }

  SourceLine line_of(int row) const {
    const auto fixed = [](float scaled) { return truncate_to_int(0.5f + scaled); };
    const float step_x = 1 / scale_x, step_y = 1 / scale_y;
    const float x = (crop ? crop->left : 0) + static_cast<float>(columns.begin) * step_x;
    const float y = (crop ? crop->top : 0) + static_cast<float>(row) * step_y;
    const float* m = model;
    return {fixed(kSliceOne * (m[2] + m[0] * x + m[1] * y)),
            fixed(kSliceOne * (m[5] + m[3] * x + m[4] * y)), fixed(m[0] * kSliceOne * step_x),
            fixed(m[3] * kSliceOne * step_x)};
  }
};

}  // namespace velmora::merge
