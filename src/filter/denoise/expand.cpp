/*
 * Enlarges a coarse plane to twice its size, by interpolation in the two block functions and by
 * plain repetition in vktUpscale2x2. Both block functions go through expand, which picks two
 * coarse rows for an output row and leaves the columns to expand_row. The sample type decides in
 * put whether a value replaces the output byte or is added to it, so vktExpandBlock2 has to fill
 * the output with the fine plane first.
 */
#include "filter/denoise/expand.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "platform/arithmetic.h"
#include "platform/plane.h"

using namespace velmora;

namespace {

// Whether the last position of begin .. end - 1 repeats its neighbour, and is not interpolated.
bool repeats_last(int begin, int end, int length) {
  // In a length of 6, position 5 would lie between coarse samples 2 and 3, but there are only 0 to
  // 2. A block of a single position has no neighbour inside it to repeat, so it is interpolated
  // with clamped indices instead.
  return end % 2 == 0 && end >= (length & ~1) && end - begin >= 2;
}

// Pixels take the place of what the row holds; signed corrections are added to it.
template <class Sample>
void put(uint8_t& pixel, int16_t value) {
  if constexpr (std::is_signed_v<Sample>) {
    pixel = saturate<uint8_t, int16_t>(pixel + value);
  } else {
    pixel = static_cast<uint8_t>(value);
  }
}

// Interpolates between two coarse rows, which are the same one for an even row.
template <class Sample>
void expand_row(const Sample* upper, const Sample* lower, uint8_t* __restrict out, int x0, int x1,
                int width) {
  const auto column = [&](int i) -> int16_t { return upper[i] + lower[i]; };
  const auto on = [&](int i) -> int16_t { return (column(i) + 1) >> 1; };
  // For an even row both pointers are the same, so column is twice the sample and the rounding
  // still holds: samples 10 and 13 give (20 + 26 + 2) >> 2 = 12.
  const auto between = [&](int i, int j) -> int16_t { return (column(i) + column(j) + 2) >> 2; };
  const bool repeats = repeats_last(x0, x1, width);
  const int end = x1 - repeats;

  if (x0 % 2) put<Sample>(out[x0], between(x0 / 2, std::min(x0 + 1, width - 1) / 2));
  for (int i = (x0 + 1) / 2; i < end / 2; ++i) {
    put<Sample>(out[2 * i], on(i));
    put<Sample>(out[2 * i + 1], between(i, i + 1));
  }
  if (end % 2) put<Sample>(out[end - 1], on(end / 2));
  // This copies a finished pixel, so it must come last: x1 = 6 gives end = 5, pixel 4 from sample
  // 2, and then pixel 5.
  if (repeats) out[end] = out[end - 1];
}

template <class Sample>
void expand(const Sample* samples, unsigned pitch, Plane<uint8_t> output, const Rect& block) {
  const Plane<const Sample> coarse{samples, divide_up(output.width, 2), divide_up(output.height, 2),
                                   static_cast<int>(pitch)};
  const bool repeats = repeats_last(block.top, block.bottom, output.height);
  const int end = block.bottom - repeats;
  for (int y = block.top; y < end; ++y) {
    expand_row(coarse.row(y / 2), coarse.clamped_row((y + 1) / 2), output.row(y), block.left,
               block.right, output.width);
  }
  if (repeats) {
    std::memcpy(output.row(end) + block.left, output.row(end - 1) + block.left, width_of(block));
  }
}

}  // namespace

void vktExpandBlock(uint8_t* dst, int width, int height, unsigned dst_pitch, int x0, int x1, int y0,
                    int y1, const uint8_t* coarse, unsigned coarse_pitch, int /*unused*/,
                    int /*unused*/) {
  if (x0 >= x1 || y0 >= y1) return;
  const Plane<uint8_t> output{dst, width, height, static_cast<int>(dst_pitch)};
  expand(coarse, coarse_pitch, output, {x0, y0, x1, y1});

  // A first pixel between four samples halves each coarse column before it adds the two.
  if (x0 % 2 && y0 % 2) {
    // This must follow expand, whose value it replaces. Two columns of samples 1 and 2 give 1
    // here, where the joint rounding gives (6 + 2) >> 2 = 2.
    const auto sample = [&](int x, int y) {
      return coarse[size_t{coarse_pitch} * (std::min(y, height - 1) / 2) +
                    std::min(x, width - 1) / 2];
    };
    const auto column = [&](int x) { return (sample(x, y0) + sample(x, y0 + 1)) >> 1; };
    output.row(y0)[x0] = static_cast<uint8_t>((column(x0) + column(x0 + 1) + 1) >> 1);
  }
}

void vktExpandBlock2(const uint8_t* fine, uint8_t* dst, int width, int height, unsigned pitch,
                     int x0, int x1, int y0, int y1, const int8_t* coarse, unsigned coarse_pitch,
                     int /*unused*/, int /*unused*/) {
  if (x0 >= x1 || y0 >= y1) return;
  const Plane<const uint8_t> input{fine, width, height, static_cast<int>(pitch)};
  const Plane<uint8_t> output{dst, width, height, static_cast<int>(pitch)};
  const Rect block{x0, y0, x1, y1};
  copy_plane(input.crop(block), output.crop(block));
  expand(coarse, coarse_pitch, output, block);
}

void vktUpscale2x2(const uint8_t* src, int /*unused*/, int /*unused*/, int src_pitch, uint8_t* dst,
                   int dst_height, int dst_width, int dst_pitch) {
  // The height is rounded down so that the clamp repeats a row: in a height of 5, row 4 asks for
  // source row 2 and gets row 1.
  const Plane<const uint8_t> input{src, divide_up(dst_width, 2), std::max(dst_height / 2, 1),
                                   src_pitch};
  const Plane<uint8_t> output{dst, dst_width, dst_height, dst_pitch};
  if (output.empty()) return;
  for (int y = 0; y < dst_height; ++y) {
    const uint8_t* in = input.clamped_row(y / 2);
    uint8_t* out = output.row(y);
    for (int x = 0; x < dst_width / 2; ++x) out[2 * x] = out[2 * x + 1] = in[x];
    // For an odd width this fills the column that the pairs leave; for an even one it writes the
    // same value again.
    out[dst_width - 1] = in[input.width - 1];
  }
}
