/*
 * Blurs by keeping, for the rows now under the window, one accumulator per column and channel that
 * holds the sum of everything from the left edge up to that column. Moving down a row adds the
 * rows that enter and subtracts those that leave. A window's sum is then the difference of two
 * accumulators, and a table of reciprocals turns it into a mean without dividing per pixel. The
 * Gaussian approximation chains three such blurs.
 */
#include "filter/box/box_blur.h"

#include <array>

#include "platform/buffer.h"
#include "platform/result.h"

using namespace velmora;

namespace {

constexpr int kReciprocalBits = 23;

int channels_of(int format) { return format == kFormatThreeChannels ? 3 : 1; }

// What lies inside the axis of the window at `position`.
Band clipped_window(int position, int before, int after, int length) {
  // With a reach of 3 both ways, position 1 on an axis of 10 gets 0 .. 5: one before it, itself
  // and three after it. Taking the minimum first also keeps huge extents from overflowing.
  return {position - std::min(before, position),
          position + std::min(after, length - 1 - position) + 1};
}

template <int kChannels>
int row_pass(const uint8_t* __restrict row, int width, int32_t* __restrict accumulators, int add) {
  const int sign = add ? 1 : -1;
  // The sums are unsigned so that subtracting wraps around by rule. A row that is subtracted with
  // the same bytes that were added cancels out exactly.
  std::array<uint32_t, kChannels> sums{};
  for (int x = 0; x < width; ++x) {
    for (int c = 0; c < kChannels; ++c) {
      sums[c] += sign * row[x * kChannels + c];
      accumulators[x * kChannels + c] += sums[c];
    }
  }
  return 1;
}

template <int kChannels>
void out_pass(const int32_t* __restrict accumulators, uint8_t* __restrict out, int width, int left,
              int right, const int32_t* reciprocals) {
  // The reciprocal table starts at the smallest window width, so widths are looked up relative to
  // it.
  const int narrowest = ImageBoxBlur_WindowRange(left, right, width).begin;
  const auto edge_pixel = [&](int x) {
    const Band window = clipped_window(x, left, right, width);
    for (int c = 0; c < kChannels; ++c) {
      uint32_t sum = accumulators[(window.end - 1) * kChannels + c];
      if (window.begin > 0) sum -= accumulators[(window.begin - 1) * kChannels + c];
      out[x * kChannels + c] = sum * reciprocals[window.size() - narrowest] >> kReciprocalBits;
    }
  };

  // The columns whose window is whole and has an accumulator before it.
  const int begin = std::min(left, width - 1) + 1;
  // At width 10 with a reach of 2 both ways, columns 3 .. 7 take the fast loop and 0 .. 2 and 8 ..
  // 9 the clipped one. The maximum keeps the two edge loops from overlapping when the window is
  // wider than the image.
  const int end = std::max(width - right, begin);
  for (int x = 0; x < begin; ++x) edge_pixel(x);
  for (int x = end; x < width; ++x) edge_pixel(x);
  // This return must precede the lookup below: without a whole window, its width may lie past the
  // end of the table.
  if (begin == end) return;

  const uint32_t reciprocal = reciprocals[left + right + 1 - narrowest];
  for (int k = begin * kChannels; k < end * kChannels; ++k) {
    const uint32_t last = accumulators[k + right * kChannels];
    // For column 3 with a reach of 2, this is accumulator 5 less accumulator 0, which covers
    // columns 1 .. 5. The product stays in 32 bits, being at most 255 * 2^23.
    out[k] = (last - accumulators[k - begin * kChannels]) * reciprocal >> kReciprocalBits;
  }
}

// A row for each of the window's heights, and in it an entry for each of its widths.
Buffer<int32_t> make_reciprocals(void* memory, Band heights, Band widths) {
  Buffer<int32_t> table(memory, heights.size(), widths.size());
  if (!table) return table;
  for (int i = 0; i < heights.size(); ++i) {
    for (int j = 0; j < widths.size(); ++j) {
      // Dividing twice truncates to the same value as dividing by the area, without a product that
      // might overflow. A 3 x 3 window gets 932067.
      table.row(i)[j] = (1 << kReciprocalBits) / (heights.begin + i) / (widths.begin + j);
    }
  }
  return table;
}

}  // namespace

int ImageBoxBlur(void* memory, const uint8_t* src, int width, int height, int src_pitch, int format,
                 uint8_t* dst, int dst_pitch, int left, int top, int right, int bottom) {
  if (!src || !dst || std::min({left, top, right, bottom}) < 0) return kInvalidArgument;
  if ((left == 0 && right == 0) || (top == 0 && bottom == 0)) return kInvalidArgument;
  const int channels = channels_of(format);
  const auto accumulate = channels == 3 ? ImageBoxBlur_RowPass_C3 : ImageBoxBlur_RowPass_C1;
  const auto write = channels == 3 ? ImageBoxBlur_OutPass_C3 : ImageBoxBlur_OutPass_C1;
  const Plane<const uint8_t> input{src, width * channels, height, src_pitch};
  const Plane<uint8_t> output{dst, width * channels, height, dst_pitch};
  if (input.empty()) return kOk;

  // In place, a ring keeps the rows that are overwritten before they leave the window.
  const int leaving_rows = height - 1 - top;
  // Row y leaves the window at row y + top + 1, so top + 1 slots suffice. With top 2, row 0 is
  // subtracted at row 3, just before row 3 takes over its slot.
  const int slots = src == dst && leaving_rows > 0 ? std::min(leaving_rows, top + 1) : 0;
  const Buffer<uint8_t> ring(memory, slots, input.width);
  const Buffer<int32_t> accumulators(memory, input.width);
  const Band heights = ImageBoxBlur_WindowRange(top, bottom, height);
  const Buffer<int32_t> reciprocals =
      make_reciprocals(memory, heights, ImageBoxBlur_WindowRange(left, right, width));
  if (!ring || !accumulators || !reciprocals) return kOutOfMemory;
  accumulators.fill(0);

  Band held;
  for (int y = 0; y < height; ++y) {
    const Band window = clipped_window(y, top, bottom, height);
    // Entering rows lie at or below the current one, so even in place they have not been
    // overwritten yet and can be read from the input.
    for (; held.end < window.end; ++held.end) {
      accumulate(input.row(held.end), width, accumulators.data(), /*add=*/true);
    }
    for (; held.begin < window.begin; ++held.begin) {
      const uint8_t* row = slots > 0 ? ring.row(held.begin % slots) : input.row(held.begin);
      accumulate(row, width, accumulators.data(), /*add=*/false);
    }
    // The row must be saved after the leaving rows are subtracted, which may still need its slot,
    // and before the output overwrites it. Rows that stay in the window to the end are not saved.
    if (slots > 0 && y < leaving_rows) std::copy_n(input.row(y), input.width, ring.row(y % slots));
    write(accumulators.data(), output.row(y), width, left, right,
          reciprocals.row(window.size() - heights.begin));
  }
  return kOk;
}

int ImageGaussBlur_3BB(void* memory, const uint8_t* src, int width, int height, int src_pitch,
                       int format, uint8_t* dst, int dst_pitch, int size) {
  if (!src || !dst) return kInvalidArgument;
  // An even size counts as the next odd one: 4 is tested as 5, and gives a radius of 2.
  if (size <= 1 || (size | 1) > width) {
    const int row_bytes = width * channels_of(format);
    copy_plane<uint8_t>({src, row_bytes, height, src_pitch}, {dst, row_bytes, height, dst_pitch});
    return kOk;
  }

  const int radius = size / 2;
  int result = kOk;
  for (int pass = 0; pass < 3 && result == kOk; ++pass) {
    // The first pass moves the image to the destination, and the other two work in place there.
    result = ImageBoxBlur(memory, pass == 0 ? src : dst, width, height,
                          pass == 0 ? src_pitch : dst_pitch, format, dst, dst_pitch, radius, radius,
                          radius, radius);
  }
  return result;
}

Band ImageBoxBlur_WindowRange(int before, int after, int length) {
  // Reaches of 2 on an axis of 10 give lengths 3, 4 and 5, returned as 3 .. 6. The sum below is
  // taken in 64 bits because two large extents could overflow an int.
  const int smallest = std::min({before, after, length - 1}) + 1;
  const int largest = std::min<int64_t>(int64_t{before} + after + 1, length);
  return {smallest, largest + 1};
}

int ImageBoxBlur_RowPass_C1(const uint8_t* row, int width, int32_t* accumulators, int add) {
  return row_pass<1>(row, width, accumulators, add);
}

int ImageBoxBlur_RowPass_C3(const uint8_t* row, int width, int32_t* accumulators, int add) {
  return row_pass<3>(row, width, accumulators, add);
}

void ImageBoxBlur_OutPass_C1(const int32_t* accumulators, uint8_t* out, int width, int left,
                             int right, const int32_t* reciprocals) {
  out_pass<1>(accumulators, out, width, left, right, reciprocals);
}

void ImageBoxBlur_OutPass_C3(const int32_t* accumulators, uint8_t* out, int width, int left,
                             int right, const int32_t* reciprocals) {
  out_pass<3>(accumulators, out, width, left, right, reciprocals);
}
