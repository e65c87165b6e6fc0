/*
 * Resizes 8-bit planes of one or two interleaved channels bilinearly, from tables computed
 * beforehand. ImageResize_AllocMem_BL puts the source positions of the destination's columns and
 * rows, together with scratch lines, in one block, and ImageResize_BL fills a band of destination
 * rows from it. Source rows are resampled to Q7 lines, and two lines are blended into a
 * destination row. Bands can be filled at the same time if they use different line numbers, since
 * the tables are only read. fix_bilinear_factor has to come after the allocation and before the
 * first band.
 */
#include "warp/bilinear_resize.h"

#include <utility>

#include "platform/arithmetic.h"
#include "platform/buffer.h"
#include "platform/result.h"
#include "platform/simd.h"
#include "warp/table_entry.h"

using namespace velmora;

namespace {

// The sections of a table block.
struct Sections {
  Sections(const _tag_BLPARAM& bl, int dst_width, int dst_height)
      : first_tail_column(bl.buffer),
        columns(bl.buffer + 1),
        rows(columns + dst_width),
        lines(rows + dst_height) {}

  int32_t* first_tail_column;
  int32_t* columns;
  int32_t* rows;
  int32_t* lines;
};

// Returns the first entry that shows only the last source pixel, or `count`.
int fill_entries(int32_t* entries, int count, int source_size, float ratio) {
  int i = 0;
  for (; i < count; ++i) {
    const float position = ratio * static_cast<float>(i);
    // From here on there is no further source pixel to blend with. For 4 pixels enlarged to 8,
    // entries 6 and 7, at positions 3.0 and 3.5, form this tail.
    if (truncate_to_int(position) >= source_size - 1) break;
    entries[i] = table_entry(position);
  }
  // A bare index reads as a fraction of 0, so a row of the tail is not blended with one past the
  // source.
  std::fill(entries + i, entries + count, source_size - 1);
  return i;
}

float ratio_of(int source_size, int destination_size) {
  return static_cast<float>(source_size) / static_cast<float>(std::max(destination_size, 1));
}

using Ints = hn::ScalableTag<int32_t>;
constexpr int kLanes = hn::MaxLanes(Ints{});
constexpr int kShuffleBytes = 16;

// A vector of columns whose source pixels lie in the 16 bytes from pixel `first` on.
template <int kChannels>
HWY_INLINE void resample_vector(const uint8_t* source, int first, const int32_t* columns,
                                int32_t* line) {
  const Ints d;
  const auto bytes = hn::LoadDup128(hn::Repartition<uint8_t, Ints>{}, source + first * kChannels);
  const auto entries = hn::LoadU(d, columns);
  const auto fractions = hn::ShiftRight<kEntryIndexBits>(entries);
  // A lane's low byte selects a sample, and the top bits of the others make them 0.
  const auto index = (entries - hn::Set(d, first)) & hn::Set(d, 0xFF);
  // The shift turns a pixel's number into its byte offset, 2 per pixel with two channels. Adding a
  // sample's offset changes only the low byte, as the sum stays below 16.
  const auto selector =
      hn::ShiftLeft<kChannels - 1>(index) | hn::Set(d, static_cast<int32_t>(0x80808000));
  const auto sample = [&](int offset) {
    return hn::TableLookupBytesOr0(bytes, selector + hn::Set(d, offset));
  };
  const auto channel = [&](int c) {
    const auto left = sample(c);
    return hn::ShiftLeft<kFractionBits>(left) + fractions * (sample(kChannels + c) - left);
  };
  if constexpr (kChannels == 1) {
    hn::StoreU(channel(0), d, line);
  } else {
    hn::StoreInterleaved2(channel(0), channel(1), d, line);
  }
}

// One source row at the destination's columns, in Q7.
template <int kChannels>
void resample_row(const uint8_t* __restrict source, int source_width,
                  const int32_t* __restrict columns, int first_tail_column, int width,
                  int32_t* __restrict line) {
  constexpr int kReach = kShuffleBytes / kChannels;
  int x = 0;
  for (; x + kLanes <= first_tail_column; x += kLanes, line += kLanes * kChannels) {
    const int first = entry_index(columns[x]), last = entry_index(columns[x + kLanes - 1]) + 1;
    // The shuffle sees 16 bytes from the first pixel on: the last right neighbour must be among
    // them, and the load must not run past the row. With one channel and `first` at 10, those are
    // pixels 10 to 25. Once a test fails, the loop below does the remaining columns by the same
    // formula.
    if (last >= first + kReach || first + kReach > source_width) break;
    resample_vector<kChannels>(source, first, columns + x, line);
  }
  for (; x < first_tail_column; ++x, line += kChannels) {
    const uint8_t* left = source + entry_index(columns[x]) * kChannels;
    const int fraction = entry_fraction(columns[x]);
    for (int c = 0; c < kChannels; ++c) {
      line[c] = left[c] * kWholePixel + fraction * (left[kChannels + c] - left[c]);
    }
  }
  for (; x < width; ++x, line += kChannels) {
    for (int c = 0; c < kChannels; ++c) line[c] = source[columns[x] * kChannels + c] * kWholePixel;
  }
}

// With a fraction of 0, both lines may be the same one.
void blend_lines(const int32_t* __restrict top, const int32_t* __restrict bottom, int fraction,
                 int count, uint8_t* __restrict output) {
  for (int i = 0; i < count; ++i) {
    // Q7 times Q7 is Q14. Halfway between 100 and 200, which are 12800 and 25600 in the lines, the
    // fraction is 64 and the sum 2457600, which comes out as 150.
    const int sum = top[i] * kWholePixel + fraction * (bottom[i] - top[i]);
    output[i] = static_cast<uint8_t>((sum + kWholePixel * kWholePixel / 2) >> 2 * kFractionBits);
  }
}

// A line buffer, and the source row that it holds.
struct Line {
  int32_t* values;
  int row = -1;
};

// `band` holds the destination's rows from `first_row` on.
template <int kChannels>
void resize_band(Plane<const uint8_t> source, Plane<uint8_t> band, int first_row,
                 const Sections& tables, int line_pair) {
  // A line number owns two lines of band.width samples, so `line_pair` has to be below the count
  // given at the allocation, with no fewer channels there than here.
  Line top{tables.lines + 2 * line_pair * band.width};
  Line bottom{top.values + band.width};
  const auto load = [&](Line& line, int row) {
    if (std::exchange(line.row, row) == row) return;
    resample_row<kChannels>(source.row(row), source.width / kChannels, tables.columns,
                            *tables.first_tail_column, band.width / kChannels, line.values);
  };

  for (int y = 0; y < band.height; ++y) {
    const int row = entry_index(tables.rows[first_row + y]);
    const int fraction = entry_fraction(tables.rows[first_row + y]);
    // One source row further down, the old bottom line is the new top, so enlarging resamples a
    // source row only once in a band.
    if (bottom.row == row) std::swap(top, bottom);
    load(top, row);
    // A fraction of 0 also covers the last source row, below which there is nothing to load.
    if (fraction) load(bottom, row + 1);
    blend_lines(top.values, (fraction ? bottom : top).values, fraction, band.width, band.row(y));
  }
}

}  // namespace

int ImageResize_AllocMem_BL(void* memory, int src_width, int src_height, int channels,
                            int dst_width, int dst_height, int lines, _tag_BLPARAM* bl) {
  if (!bl) return kInvalidArgument;
  // An earlier block is released before the sizes are checked, so bl->buffer must be null or own a
  // block on entry. The error returns from here on leave it null.
  MMemFree(memory, std::exchange(bl->buffer, nullptr));
  if (std::min({src_width, src_height, channels, dst_width, dst_height, lines}) < 0) {
    return kInvalidArgument;
  }
  if (std::min(src_width, src_height) == 0 && std::min(dst_width, dst_height) > 0) {
    return kInvalidArgument;
  }
  if (std::max(src_width, src_height) > kMaxTableSourceSide) return kUnsupported;

  // A double cannot overflow here, and is exact for every size that can be served.
  const double length = 2.0 * lines * channels * dst_width + dst_width + dst_height + 1;
  bl->buffer = Buffer<int32_t>(memory, truncate_to_int(length)).release();
  if (!bl->buffer) return kOutOfMemory;

  const Sections tables(*bl, dst_width, dst_height);
  fill_entries(tables.rows, dst_height, src_height, ratio_of(src_height, dst_height));
  *tables.first_tail_column =
      fill_entries(tables.columns, dst_width, src_width, ratio_of(src_width, dst_width));
  return kOk;
}

int ImageResize_BL(const uint8_t* src, int src_width, int src_height, int src_step, int channels,
                   uint8_t* dst, int dst_width, int dst_height, int row0, int row1, int dst_step,
                   int line, _tag_BLPARAM* bl) {
  const Plane<const uint8_t> source{src, src_width * channels, src_height, src_step};
  const Plane<uint8_t> band{dst, dst_width * channels, row1 - row0, dst_step};
  // Equal sizes need no tables, so `bl` may be null here. `dst` points at row0 itself, while `src`
  // is the top of the plane.
  if (src_width == dst_width && src_height == dst_height) {
    copy_plane(source.rows(row0, row1), band);
    return kOk;
  }
  if (!bl || !bl->buffer) return kInvalidArgument;
  if (channels != 1 && channels != 2) return kUnsupported;
  if (band.empty()) return kOk;

  const auto resize = channels == 1 ? resize_band<1> : resize_band<2>;
  resize(source, band, row0, Sections(*bl, dst_width, dst_height), line);
  return kOk;
}

int ImageResize_UV_BL(void* memory, Image* src, Image* dst) {
  if (!src || !dst) return kInvalidArgument;
  if (!is_yuv420(src->format)) return kOk;
  BilinearTables tables(memory, src->width / 2, src->height / 2, Planes(*src).channels(1),
                        dst->width / 2, dst->height / 2, 1);
  if (tables) resize_chroma_rows(*src, *dst, 0, dst->height / 2, 0, tables.get());
  return tables.result();
}

void velmora::fix_bilinear_factor(_tag_BLPARAM* bl, int src_width, int src_height, int dst_width,
                                  int dst_height, int factor) {
  const Sections tables(*bl, dst_width, dst_height);
  // For factor 2 the ratio is exactly 0.5, even where 196 destination columns for 100 source
  // columns would have given 100 / 196. Columns and rows beyond the source repeat its last pixel.
  const float ratio = ratio_of(1, factor);
  fill_entries(tables.rows, dst_height, src_height, ratio);
  *tables.first_tail_column = fill_entries(tables.columns, dst_width, src_width, ratio);
}

void velmora::resize_chroma_rows(const Image& src, const Image& dst, int row0, int row1, int line,
                                 _tag_BLPARAM* bl) {
  if (!is_yuv420(src.format)) return;
  const Planes planes(src);
  for (int i = 1; i < planes.count(); ++i) {
    // The planes are done one after another, so they can share the line number. row0 and row1
    // count chroma rows, of which there are half as many as luma rows.
    ImageResize_BL(src.plane[i], src.width / 2, src.height / 2, src.pitch[i], planes.channels(i),
                   dst.plane[i] + std::ptrdiff_t{row0} * dst.pitch[i], dst.width / 2,
                   dst.height / 2, row0, row1, dst.pitch[i], line, bl);
  }
}
