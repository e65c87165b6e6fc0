// Slides a window of 5 x 5 blocks over a level, and sums in it how much each frame differs from
// the reference. A sum costs the same whatever the window's size: differences are summed along
// their row, the last five such rows are totalled per column, and a window is the difference of two
// totals five columns apart.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

#include "fusion/borders.h"
#include "fusion/nlm/arrays.h"
#include "fusion/nlm/samples.h"
#include "platform/prefetch.h"
#include "platform/progress.h"
#include "platform/result.h"
#include "platform/row_loops.h"
#include "platform/simd.h"

namespace velmora::nlm {

// What a block counts as where a missing border leaves none.
inline constexpr int kVirtualDifference = 255;

// One level of all frames, and where its fusion goes.
struct Level {
  Image* frames;
  Image* fused;
  _tag_NLMARRAYINFO* arrays;
  int reference;
  int count;
  Borders borders;
};

// The sum of one component over the window of output block k.
inline int window_sum(const int32_t* column_sums, int k, int component) {
  return column_sums[(k + kWindow) * kComponents + component] -
         column_sums[k * kComponents + component];
}

// Replaces the oldest row of a frame's ring, from left to right.
class RingRow {
 public:
  // A block's differences, padded to the four lanes of a vector.
  static constexpr int kLanes = 4;

  RingRow(int32_t* row, int32_t* column_sums) : row_(row), totals_(column_sums + kComponents) {}

  // At most kRun blocks.
  void append(const uint8_t* differences, int blocks) {
    const hn::FixedTag<int32_t, kLanes> d;
    std::array<int32_t, kRun * kComponents + 1> sums;
    auto sum = hn::LoadU(d, last_.data());
    for (int k = 0; k < blocks; ++k) {
      sum += load_widened(d, differences + k * kLanes);
      hn::StoreU(sum, d, &sums[k * kComponents]);
    }
    hn::StoreU(sum, d, last_.data());

    const int length = blocks * kComponents;
    replace(sums.data(), row_, totals_, length);
    row_ += length;
    totals_ += length;
  }

  void append_virtual(int blocks) {
    for (int k = 0; k < blocks; ++k) {
      for (int c = 0; c < kComponents; ++c) {
        last_[c] += kVirtualDifference;
        replace(&last_[c], row_++, totals_++, 1);
      }
    }
  }

 private:
  static void replace(const int32_t* __restrict sums, int32_t* __restrict row,
                      int32_t* __restrict totals, int length) {
    for (int i = 0; i < length; ++i) {
      totals[i] += sums[i] - row[i];
      row[i] = sums[i];
    }
  }

  int32_t* row_;
  int32_t* totals_;
  std::array<int32_t, kLanes> last_{};
};

// The bytewise distances between two rows, kBytes of them in the low end of each 32-bit lane.
template <size_t kBytes, class D>
hn::Vec<D> distance_groups(D d, const uint8_t* a, const uint8_t* b) {
  const hn::Rebind<hwy::UnsignedFromSize<kBytes>, D> groups;
  const hn::Repartition<uint8_t, decltype(groups)> bytes;
  const auto x = hn::LoadU(bytes, a), y = hn::LoadU(bytes, b);
  const auto distances = hn::BitCast(groups, absolute_difference(x, y));
  if constexpr (kBytes == 4) {
    return distances;
  } else {
    return hn::PromoteTo(d, distances);
  }
}

// The differences of a run of blocks from (x, y) on, each in one lane as the bytes luma, U, V, 0. A
// block is judged by its first chroma sample and by the luma at its even rows and columns.
template <int kSide, bool kPlanar>
void compare_blocks(Samples frame, Samples reference, int x, int y, int blocks,
                    uint8_t* __restrict out) {
  constexpr int kStep = kPlanar ? kSide / 2 : kSide;
  const uint8_t *fu = frame.u(x, y), *fv = frame.v(x, y);
  const uint8_t *ru = reference.u(x, y), *rv = reference.v(x, y);
  const uint8_t *f0 = frame.luma(x, y), *f2 = frame.luma(x, y + kSide - 2);
  const uint8_t *r0 = reference.luma(x, y), *r2 = reference.luma(x, y + kSide - 2);

  const auto compare = [&](auto d, int k) {
    const auto even_bytes = hn::Set(d, 0x00FF00FF), first_byte = hn::Set(d, 0xFF);
    auto luma = distance_groups<kSide>(d, f0 + k * kSide, r0 + k * kSide) & even_bytes;
    if constexpr (kSide == 4) {
      luma += distance_groups<kSide>(d, f2 + k * kSide, r2 + k * kSide) & even_bytes;
      luma = hn::ShiftRight<2>(luma + hn::ShiftRight<16>(luma) + hn::Set(d, 2)) & first_byte;
    }
    auto chroma = distance_groups<kStep>(d, fu + k * kStep, ru + k * kStep);
    if constexpr (kPlanar) {
      const auto v = distance_groups<kStep>(d, fv + k * kStep, rv + k * kStep);
      chroma = (chroma & first_byte) | hn::ShiftLeft<8>(v);
    }
    const hn::Repartition<uint8_t, decltype(d)> bytes;
    const auto packed = luma | hn::ShiftLeft<8>(chroma & hn::Set(d, 0xFFFF));
    hn::StoreU(hn::BitCast(bytes, packed), bytes, out + k * RingRow::kLanes);
  };
  cover_row(hn::CappedTag<uint32_t, 8>(), blocks, compare);
}

// Enters the blocks at level row y into the ring. Ring column 2 is the first output block's.
template <int kSide>
void push_row(const Level& level, int frame, int y, int columns, RingRow row) {
  const Samples samples(level.frames[frame]), reference(level.frames[level.reference]);
  const int left = level.borders.left;
  const int begin = std::max(kWindow / 2 - left / kSide, 0);
  const int end = std::min(kWindow / 2 + (level.frames[frame].width - left) / kSide, columns);
  const auto compare =
      samples.planar() ? compare_blocks<kSide, true> : compare_blocks<kSide, false>;

  row.append_virtual(begin);
  for_each_run(end - begin, [&](int first, int blocks) {
    std::array<uint8_t, kRun * RingRow::kLanes> differences;
    const int x = left + (begin + first - kWindow / 2) * kSide;
    compare(samples, reference, x, y, blocks, differences.data());
    row.append(differences.data(), blocks);
  });
  row.append_virtual(columns - end);
}

// Rows are read in turns, and of many frames, which hides their order from the processor.
template <int kSide>
HWY_INLINE void prefetch_blocks(const Image& frame, int y) {
  if (y < 0 || y + kSide > frame.height) return;
  for (const Plane<uint8_t> plane : Planes(view_of(frame, {0, y, frame.width, y + kSide}))) {
    prefetch(plane);
  }
}

// Calls finish(y) for the level row y of each row of output blocks, while the column sums hold its
// windows. pad_row(ring row, column sums, columns) enters a row of virtual blocks. The host is
// polled about three times. Returns 0, 4 for arrays that are too narrow, or 6.
template <int kSide, class PadRow, class Finish>
int slide_window(const Level& level, PadRow pad_row, Finish finish, const Progress* progress) {
  const _tag_NLMARRAYINFO& arrays = *level.arrays;
  const int width = level.fused->width / kSide + kWindow;
  if (arrays.width < width ||
      static_cast<uint32_t>(arrays.accumulator_bytes) / (4 * kAccumulatorSize<kSide>) <
          static_cast<uint32_t>(width)) {
    return kOutOfMemory;
  }
  const int pitch = width * kComponents;
  for (int f = 0; f < level.count; ++f) {
    std::fill_n(arrays.row_sums[f], kWindow * pitch, 0);
    std::fill_n(arrays.column_sums[f], pitch, 0);
  }

  const int height = level.frames[level.reference].height;
  int poll_mark = height >> 2;
  for (int i = 0; i < level.fused->height / kSide + kWindow - 1; ++i) {
    const int y = level.borders.top + (i - kWindow / 2) * kSide;
    const bool real = y >= 0 && y + kSide <= height;
    for (int f = 0; f < level.count; ++f) {
      prefetch_blocks<kSide>(level.frames[f], y + kSide);
      if (f == level.reference) continue;
      int32_t* row = arrays.row_sums[f] + i % kWindow * pitch;
      if (real) {
        push_row<kSide>(level, f, y, width - 1, {row, arrays.column_sums[f]});
      } else {
        pad_row(row, arrays.column_sums[f], width - 1);
      }
    }
    if (i >= kWindow - 1) finish(y - kWindow / 2 * kSide);
    if (real && y > poll_mark) {
      if (cancelled(progress)) return kCancelled;
      poll_mark += height >> 2;
    }
  }
  return kOk;
}

}  // namespace velmora::nlm
