/*
 * Replaces each byte with the median of the square window around it, within its own channel. Size
 * 3 normally sorts columns and combines them, size 5 finds the median bit by bit in vectors, and
 * larger sizes slide a histogram down each column. MedianBlur_8u does this on the calling thread,
 * while the single-plane calls give each worker a job with a band of rows for size 3 or of columns
 * for larger sizes. A band reads input beyond its limits but writes only within them, so the
 * workers need no order among themselves.
 */
#include "filter/median.h"

#include <algorithm>
#include <array>

#include "filter/byte_lanes.h"
#include "filter/worker_count.h"
#include "platform/band.h"
#include "platform/plane.h"
#include "platform/workers.h"

using namespace velmora;

namespace {

// Sizes the stack buffers of median5x5, so more channels would overrun them.
constexpr int kMaxChannels = 4;

// By value, which is what the vectoriser recognises.
constexpr uint8_t lesser(uint8_t a, uint8_t b) { return a < b ? a : b; }
constexpr uint8_t greater(uint8_t a, uint8_t b) { return a < b ? b : a; }

struct Sorted {
  uint8_t low, middle, high;
};

constexpr Sorted sorted(uint8_t a, uint8_t b, uint8_t c) {
  // Orders a pair first and then places c: for 7, 2, 5 the pair is 2 and 7, and the middle is
  // greater(2, lesser(7, 5)) = 5.
  const uint8_t low = lesser(a, b), high = greater(a, b);
  return {lesser(low, c), greater(low, lesser(high, c)), greater(high, c)};
}

// The median of three sorted columns is one of three candidates.
constexpr uint8_t median_of_nine(Sorted a, Sorted b, Sorted c) {
  // Columns 1 5 9, 2 3 4 and 6 7 8 give the greatest low 6, the median middle 5 and the least high
  // 4. The median of these, 5, is that of all nine.
  return sorted(greater(greater(a.low, b.low), c.low), sorted(a.middle, b.middle, c.middle).middle,
                lesser(lesser(a.high, b.high), c.high))
      .middle;
}

// Neighbours lie `channels` bytes apart, so channels do not mix. __restrict requires that `out`
// overlaps none of the three rows.
void median3x3_row(const uint8_t* above, const uint8_t* row, const uint8_t* below,
                   uint8_t* __restrict out, int bytes, int channels) {
  const auto column = [&](int x) { return sorted(above[x], row[x], below[x]); };
  for (int x = channels; x < bytes - channels; ++x) {
    out[x] = median_of_nine(column(x - channels), column(x), column(x + channels));
  }
  // In a picture one pixel wide, the inward neighbour is the pixel itself.
  const int inward = bytes > channels ? channels : 0;
  for (int first = 0, last = bytes - 1; first < channels; ++first, --last) {
    // Counting the edge column twice is the same as repeating it outside the picture. The loop
    // takes one byte of each channel at either end.
    out[first] = median_of_nine(column(first), column(first), column(first + inward));
    out[last] = median_of_nine(column(last), column(last), column(last - inward));
  }
}

// Here and below, the planes' widths are in bytes.
void median3x3(Plane<const uint8_t> input, Plane<uint8_t> output, Band rows, int channels) {
  if (input.empty()) return;
  for (int y = rows.begin; y < rows.end; ++y) {
    median3x3_row(input.clamped_row(y - 1), input.row(y), input.clamped_row(y + 1), output.row(y),
                  input.width, channels);
  }
}

// Finds each lane's median bit by bit: it is the highest level with at most 12 of the 25 below it.
ByteVector median_of_25(const uint8_t* window, int pitch, int channels) {
  const ByteLanes d;
  ByteVector median = hn::Zero(d);
  for (int bit = 128; bit > 0; bit >>= 1) {
    // For 25 pixels of 200, levels 128 and 192 have none below them and are kept, 224 and 208 have
    // all 25 and are dropped, 200 is kept, and the smaller bits are dropped.
    const ByteVector level = median | hn::Set(d, bit);
    ByteVector below = hn::Zero(d);
    for (int y = 0; y < 5; ++y) {
      for (int x = 0; x < 5; ++x) {
        // A true lane of the mask is 255, which is -1 in a byte, so subtracting it counts up. The
        // count is at most 25 and cannot wrap.
        below -= hn::VecFromMask(d, hn::LoadU(d, window + y * pitch + x * channels) < level);
      }
    }
    // With 13 or more pixels below the level, the thirteenth smallest is below it too, so the bit
    // stays clear.
    median = hn::IfThenElse(below < hn::Set(d, 13), level, median);
  }
  return median;
}

// The byte column nearest to x among those of its channel.
int clamped_column(int x, int width, int channels) {
  // The remainder of a negative x is negative, hence the second step. With 3 channels, x = -2
  // belongs to channel 1 and is moved to column 1.
  const int channel = (x % channels + channels) % channels;
  return std::clamp(x, channel, width - channels + channel);
}

// The fusion filters the borders of its blocks with this size, so it goes down the image a vector
// of columns at a time. The window's rows are kept in a ring, as their order does not matter.
void median5x5(Plane<const uint8_t> input, Plane<uint8_t> output, Band columns, int channels) {
  constexpr int kMaxSpan = kByteLanes + 4 * kMaxChannels;
  const int span = kByteLanes + 4 * channels;
  for (int x = columns.begin; x < columns.end; x += kByteLanes) {
    int sources[kMaxSpan];
    for (int i = 0; i < span; ++i) {
      // The mapping is the same for every row of the strip. It also gives valid sources to lanes
      // past the image in a last, partial strip.
      sources[i] = clamped_column(x + i - 2 * channels, input.width, channels);
    }
    uint8_t ring[5 * kMaxSpan], medians[kByteLanes];
    // Four rounds without output bring in rows -2 to 1, so the fifth row completes the window when
    // y reaches 0.
    for (int y = -4; y < input.height; ++y) {
      const uint8_t* entering = input.clamped_row(y + 2);
      // The new row replaces the one five rows back, which has just left the window. Adding 4
      // keeps the index from being negative.
      uint8_t* slot = ring + (y + 4) % 5 * kMaxSpan;
      for (int i = 0; i < span; ++i) slot[i] = entering[sources[i]];
      if (y < 0) continue;
      hn::StoreU(median_of_25(ring, kMaxSpan, channels), ByteLanes{}, medians);
      // Cut at the end of the band, because the columns after it may belong to another worker.
      std::copy_n(medians, std::min(kByteLanes, columns.end - x), output.row(y) + x);
    }
  }
}

// Counts grey levels singly and by sixteens, so that a rank is found in at most 32 steps.
class Histogram {
 public:
  // A negative count takes pixels out again. Both tables change together, as value_of_rank relies
  // on their agreement.
  void add(uint8_t value, int count) {
    coarse_[value >> 4] += count;
    fine_[value] += count;
  }

  // The rank counts from 0 and must be below the number of pixels held, or the loops run off the
  // tables. For 3, 20, 20, 40 and rank 2, bin 0 takes off 1, bin 1 contains the rest, and the fine
  // counts stop at 20.
  uint8_t value_of_rank(int rank) const {
    int bin = 0;
    for (; rank >= coarse_[bin]; ++bin) rank -= coarse_[bin];
    int value = bin << 4;
    for (; rank >= fine_[value]; ++value) rank -= fine_[value];
    return static_cast<uint8_t>(value);
  }

 private:
  std::array<int32_t, 16> coarse_{};
  std::array<int32_t, 256> fine_{};
};

// Slides a window down each of the byte columns.
void median_by_histogram(Plane<const uint8_t> input, Plane<uint8_t> output, Band columns,
                         int kernel_size, int channels) {
  const int radius = kernel_size / 2;
  for (int x = columns.begin; x < columns.end; ++x) {
    // The first and last bytes of this column's channel; clamping to them repeats the edge pixel.
    const int first = x % channels, last = input.width - channels + first;
    Histogram window;
    const auto add_row = [&](int y, int count) {
      const uint8_t* row = input.clamped_row(y);
      for (int i = -radius; i <= radius; ++i) {
        window.add(row[std::clamp(x + i * channels, first, last)], count);
      }
    };
    // One row short of a full window, as the loop below adds the last row before it reads the
    // median.
    for (int y = -radius; y < radius; ++y) add_row(y, 1);
    for (int y = 0; y < input.height; ++y) {
      add_row(y + radius, 1);
      // The middle rank, counted from 0: 24 of 49 pixels for size 7.
      output.row(y)[x] = window.value_of_rank(kernel_size * kernel_size / 2);
      // Removes exactly what was added earlier, repeated edge rows included, since the same y
      // yields the same row.
      add_row(y - radius, -1);
    }
  }
}

void median_of_columns(Plane<const uint8_t> input, Plane<uint8_t> output, Band columns,
                       int kernel_size, int channels) {
  if (kernel_size == 5) {
    median5x5(input, output, columns, channels);
  } else {
    median_by_histogram(input, output, columns, kernel_size, channels);
  }
}

bool kernel_fits(int kernel_size, int width, int height) {
  constexpr int kLargestCountable = 46339;  // its square is an int
  // A negative odd size leaves a remainder of -1, so it is refused as well.
  return kernel_size % 2 == 1 && kernel_size <= kLargestCountable &&
         std::min(width, height) >= kernel_size / 2;
}

struct RowBandJob {
  Plane<const uint8_t> input;
  Plane<uint8_t> output;
  Band rows;
  int result = kOk;

  int run() const {
    median3x3(input, output, rows, 1);
    return kOk;
  }
};

struct ColumnBandJob {
  Plane<const uint8_t> input;
  Plane<uint8_t> output;
  Band columns;
  int kernel_size;
  int result = kOk;

  int run() const {
    // Goes through the public band call, so each worker checks the kernel size and returns the
    // code for it.
    return MedianBlur_8u_C1_Band(input.data, input.pitch, output.data, output.pitch, input.width,
                                 input.height, kernel_size, columns.begin, columns.end);
  }
};

}  // namespace

// `job` must point to a RowBandJob, as the void pointer carries no type; the next worker needs a
// ColumnBandJob.
void* thread_median_filter(void* job) { return run_job<RowBandJob>(job); }

void* thread_median_filter_8u_C1(void* job) { return run_job<ColumnBandJob>(job); }

int MedianBlur_8u(const uint8_t* src, int src_pitch, uint8_t* dst, int dst_pitch, int width,
                  int height, int kernel_size, int channels) {
  if (channels != 1 && channels != 3 && channels != 4) return kInvalidArgument;
  if (!kernel_fits(kernel_size, width, height)) return kInvalidArgument;
  const Plane<const uint8_t> input{src, width * channels, height, src_pitch};
  const Plane<uint8_t> output{dst, width * channels, height, dst_pitch};

  if (kernel_size == 1) {
    copy_plane(input, output);
  } else if (kernel_size == 3) {
    median3x3(input, output, {0, height}, channels);
  } else {
    median_of_columns(input, output, {0, input.width}, kernel_size, channels);
  }
  return kOk;
}

int MedianBlur_8u_C1(const uint8_t* src, int src_pitch, uint8_t* dst, int dst_pitch, int width,
                     int height, int kernel_size, int threads) {
  const Plane<const uint8_t> input{src, width, height, src_pitch};
  const Plane<uint8_t> output{dst, width, height, dst_pitch};
  if (kernel_size == 1) {
    copy_plane(input, output);
    return kOk;
  }
  // Sizes 1 and 3 are served before any check of the picture's size; larger ones are checked
  // inside each band.
  if (kernel_size == 3) {
    return MedianBlur_8u3x3_C1(src, src_pitch, dst, dst_pitch, width, height, threads);
  }

  const int workers = filter_workers(threads);
  return run_workers(thread_median_filter_8u_C1, workers, [&](int worker) {
    return ColumnBandJob{input, output, band_of(width, workers, worker), kernel_size};
  });
}

int MedianBlur_8u3x3_C1(const uint8_t* src, int src_pitch, uint8_t* dst, int dst_pitch, int width,
                        int height, int threads) {
  const Plane<const uint8_t> input{src, width, height, src_pitch};
  const Plane<uint8_t> output{dst, width, height, dst_pitch};

  const int workers = filter_workers(threads);
  return run_workers(thread_median_filter, workers, [&](int worker) {
    return RowBandJob{input, output, band_of(height, workers, worker)};
  });
}

int MedianBlur_8u_C1_Band(const uint8_t* src, unsigned src_pitch, uint8_t* dst, int dst_pitch,
                          int width, int height, int kernel_size, int first_column,
                          int end_column) {
  if (!kernel_fits(kernel_size, width, height)) return kInvalidArgument;
  median_of_columns({src, width, height, static_cast<int>(src_pitch)},
                    {dst, width, height, dst_pitch}, {first_column, end_column}, kernel_size, 1);
  return kOk;
}
