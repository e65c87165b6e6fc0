/*
 * Resizes images of one or two channels bilinearly, with the source position of each column and
 * row worked out beforehand. resample builds the tables, hands them to resample_tiles and frees
 * them again. The tiles turn a run of entries into one PatchAxis for columns and one for rows,
 * from which a patch of 16 x 16 pixels is sampled and, on request, weighed. Of the model just the
 * two scales and the two offsets, values 0, 4, 2 and 5, take part.
 */
#include "warp/resample.h"

#include <algorithm>
#include <utility>

#include <velmora/memory.h>

#include "kpr/core/matrix.h"
#include "platform/buffer.h"
#include "platform/prefetch.h"
#include "platform/result.h"
#include "warp/image_warp.h"
#include "warp/patch.h"
#include "warp/table_entry.h"

using namespace velmora;

namespace {

// Returns the first entry that reached the last source pixel, or else the count.
int fill_table(uint32_t* entries, int count, float position, float step, int source_size) {
  // The last pixel is written as the one before it plus a whole pixel, so that the neighbour at
  // index + 1 still exists. In a source of 5 that is index 3 with fraction 128.
  const uint32_t tail = source_size > 1 ? table_entry(source_size - 2, kWholePixel) : 0;
  int first_tail = count;
  for (int i = 0; i < count; ++i, position += step) {
    // From 2.5 by 1 in a source of 5, the entries are 2 with 64, 3 with 64, then the tail, and 2
    // is returned.
    if (position >= source_size - 1) {
      entries[i] = tail;
      first_tail = std::min(first_tail, i);
    } else {
      entries[i] = position > 0 ? table_entry(position) : 0;
    }
  }
  return first_tail;
}

// The 16 entries from `first` on. Entry `last` stands for all that follow it.
PatchAxis axis_of(const uint32_t* entries, int first, int last, int source_size) {
  std::array<uint32_t, kPatchSize> padded;
  const uint32_t* run = entries + first;
  // Near the end of the table, 16 entries read in place would run past it. With first 16 and last
  // 20, entries 16 to 20 are followed by eleven copies of entry 20.
  if (first + kPatchSize - 1 > last) {
    for (int k = 0; k < kPatchSize; ++k) padded[k] = entries[std::min(first + k, last)];
    run = padded.data();
  }
  PatchAxis axis;
  for (int k = 0; k < kPatchSize; ++k) {
    axis.index[k] = entry_index(run[k]);
    axis.fraction[k] = entry_fraction(run[k]);
  }
  axis.next = source_size > 1;
  return axis;
}

// Resamples patch by patch, and writes the position weights if there is a plane for them.
template <int kChannels>
void resample_tiles(const ivx::Mat& source, const ivx::Mat& destination,
                    const _tag_OPT_BLPARAM& tables, Plane<uint8_t> weights) {
  constexpr int kRowBytes = kPatchSize * kChannels;
  const Plane<const uint8_t> input = plane_of<const uint8_t>(source);
  const Plane<uint8_t> output = plane_of<uint8_t>(destination);
  // When no column reaches the last pixel, firstTail is the width, which is one past the table.
  const int last_column = std::min(tables.firstTail, destination.cols - 1);
  const int left = entry_index(tables.xTable[0]) * kChannels;
  const int right = entry_index(tables.xTable[last_column]) * kChannels;

  for (int y0 = 0; y0 < output.height; y0 += kPatchSize) {
    const int y1 = std::min(y0 + kPatchSize, output.height);
    const PatchAxis rows = axis_of(tables.yTable, y0, output.height - 1, source.rows);
    const int patches = divide_up(destination.cols, kPatchSize);
    // Serves the lookahead alone: if this patch's rows have indices 0 to 15, it begins at row 15
    // and spans 18.
    const int next_top = rows.index.back(), reach = next_top - rows.index.front() + 3;
    Lookahead next_source(
        input.crop({left, next_top, right, std::min(next_top + reach, input.height)}), patches);
    Lookahead next_output(output.rows(y1, std::min(y1 + kPatchSize, output.height)), patches);
    for (int x0 = 0; x0 < destination.cols; x0 += kPatchSize) {
      next_source.step();
      next_output.step();
      const int x1 = std::min(x0 + kPatchSize, destination.cols);
      const PatchAxis columns = axis_of(tables.xTable, x0, last_column, source.cols);
      const Plane<uint8_t> patch = output.crop({x0 * kChannels, y0, x1 * kChannels, y1});
      if (patch.width == kRowBytes && patch.height == kPatchSize) {
        sample_patch<kChannels>(input.data, input.pitch, columns, rows, patch.data, patch.pitch);
      } else {
        // sample_patch fills a whole patch, so at the right and bottom edges it writes to the
        // stack first. Of 20 columns the second patch keeps 4.
        uint8_t whole[kPatchSize * kRowBytes];
        sample_patch<kChannels>(input.data, input.pitch, columns, rows, whole, kRowBytes);
        copy_plane<uint8_t>({whole, patch.width, patch.height, kRowBytes}, patch);
      }
      // Cropped in pixels, not bytes, as a pixel has one weight however many channels it has.
      if (!weights.empty()) write_position_weights(columns, rows, weights.crop({x0, y0, x1, y1}));
    }
  }
}

int resample(const ivx::Mat& source, const ivx::Mat& destination, const float* model,
             Plane<uint8_t> weights = {}) {
  const int channels = source.channels();
  if (channels > 2) return kUnsupported;
  if (destination.empty()) return kOk;
  // Zeroed because img_resize_init_bl begins by freeing what the record holds.
  _tag_OPT_BLPARAM tables{};
  if (const int result =
          img_resize_init_bl(nullptr, destination.cols, destination.rows, source.cols, source.rows,
                             model[0], model[4], model[2], model[5], channels, &tables)) {
    return result;
  }
  (channels == 1 ? resample_tiles<1> : resample_tiles<2>)(source, destination, tables, weights);
  img_resize_uninit_bl(nullptr, &tables);
  return kOk;
}

}  // namespace

int img_resize_init_bl(void* memory, int width, int height, int source_width, int source_height,
                       float step_x, float step_y, float start_x, float start_y, int channels,
                       _tag_OPT_BLPARAM* tables) {
  img_resize_uninit_bl(memory, tables);
  if (source_width < 1 || source_height < 1) return kInvalidArgument;
  if (std::max(source_width, source_height) > kMaxTableSourceSide) return kUnsupported;
  // Counted in 64 bits, as two rows of a very wide destination can exceed an int.
  Buffer<int32_t> lines(memory, int64_t{2} * width * channels);
  Buffer<uint32_t> columns(memory, width), rows(memory, height);
  if (!lines || !columns || !rows) return kOutOfMemory;

  // The record takes over the blocks only once all three exist, so a failure leaves its pointers
  // null.
  tables->lineBuf = lines.release();
  tables->xTable = columns.release();
  tables->yTable = rows.release();
  fill_table(tables->yTable, height, start_y, step_y, source_height);
  tables->firstTail = fill_table(tables->xTable, width, start_x, step_x, source_width);
  return kOk;
}

// Needs the same memory handle that the tables were built with.
void img_resize_uninit_bl(void* memory, _tag_OPT_BLPARAM* tables) {
  MMemFree(memory, std::exchange(tables->lineBuf, nullptr));
  MMemFree(memory, std::exchange(tables->xTable, nullptr));
  MMemFree(memory, std::exchange(tables->yTable, nullptr));
}

int Image_Warp::image_resize(ivx::Mat& source, ivx::Mat& destination, float* model) {
  return resample(source, destination, model);
}

int Image_Warp::image_posit_resize(ivx::Mat& source, ivx::Mat& destination, ivx::Mat& weights,
                                   float* model) {
  return resample(source, destination, model, plane_of<uint8_t>(weights));
}
