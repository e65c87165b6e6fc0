/*
 * Sharpens a plane by its difference from a box mean, one output row at a time. A window's running
 * sums slide down a band of rows; their mean goes into the output row, which the amplifier then
 * replaces with the source plus the amplified difference, and a mask can draw that back towards
 * the source. Several workers take chunks of rows from a queue, each with its own accumulator.
 * Sharpening in place first saves the source rows that would be lost, and this has to be finished
 * before any chunk starts.
 */
#include "filter/sharpen/box_unsharp.h"

#include <algorithm>

#include "filter/box/box_filter.h"
#include "filter/box/box_window.h"
#include "filter/sharpen/gain.h"
#include "filter/sharpen/original_rows.h"
#include "filter/worker_count.h"
#include "platform/buffer.h"
#include "platform/image.h"
#include "platform/work_queue.h"
#include "platform/workers.h"

using namespace velmora;

namespace {

constexpr int kChunkCount = 32;

// Gives the source back a share, in 1/128, of what its weight lacks of the full one.
void blend_with_source(const uint8_t* __restrict source, const uint8_t* __restrict weights,
                       uint8_t* __restrict sharpened, int width, int full_weight) {
  for (int x = 0; x < width; ++x) {
    // A weight above the full one counts as full. With a full weight of 64, a weight of 32 leaves
    // a share of 32: source 100 and sharpened 120 give (32 * -20 + 64) >> 7 = -5, so 115. The
    // share is at most 128, so the result stays between the two and needs no clamp.
    const int share = std::max(full_weight - weights[x], 0);
    sharpened[x] += (share * (source[x] - sharpened[x]) + 64) >> 7;
  }
}

// ImageUSMSharpen_Box_Row, with gains that are prepared once for many rows.
void sharpen_row(uint8_t* dst, const uint8_t* src, const uint8_t* mask, const int32_t* accumulator,
                 const DetailAmplifier& amplifier, int width, int radius, int multiplier,
                 int blend_variant) {
  // The mean stays in dst only until amplify() overwrites it, so src has to be a different row.
  // Sharpening in place passes a copy here.
  box_filter_8u_output_row(dst, accumulator, width, radius, multiplier);
  amplifier.amplify(src, dst, width);
  if (mask) blend_with_source(src, mask, dst, width, blend_variant == 0 ? 64 : 128);
}

// Takes the window down `rows` of the source. `centre_row(y)` is asked for just before row y of
// the output is written.
template <class Source, class CentreRow>
void sharpen_rows(const Source& source, CentreRow centre_row, Plane<uint8_t> output, Band rows,
                  const Image* mask, int radius, const int32_t* gain_table, int32_t* accumulator,
                  int blend_variant) {
  // A plane with fewer rows than chunks leaves some bands empty.
  if (source.empty() || rows.empty()) return;
  const int width = output.width;
  const bool masked = mask && mask->plane[0];
  const int multiplier = mean_reciprocal(radius);
  const DetailAmplifier amplifier(gain_table + kGainCentre);

  // The window is built by adding rows to the sums, so whatever the worker's previous chunk left
  // in them has to go first.
  std::fill_n(accumulator, width + 2 * radius + 1, 0);
  slide_window(
      source, rows, radius,
      [&](const uint8_t* row) { ImageUSMSharpen_Box_AddRow(accumulator, row, width, radius); },
      [&](const uint8_t* entering, const uint8_t* leaving) {
        ImageUSMSharpen_Box_SlideRow(accumulator, entering, leaving, width, radius);
      },
      [&](int y) {
        // With OriginalRows, centre_row copies row y into the ring slot of row y - radius - 1, so
        // that row must have left the window by now.
        sharpen_row(output.row(y), centre_row(y), masked ? luma_of(*mask).row(y) : nullptr,
                    accumulator, amplifier, width, radius, multiplier, blend_variant);
      });
}

// What the workers of one call share.
struct BoxSharpening {
  Plane<const uint8_t> input;
  Plane<uint8_t> output;
  Image* mask;
  int radius;
  const int32_t* gain_table;
  int chunk_count;
  Plane<uint8_t> stores;  // a row for each chunk's OriginalRows, while the input is the output

  Band rows_of(int chunk) const {
    return band_of(input.height, chunk_count, chunk, /*multiple=*/2);
  }

  // The saved rows live in `stores`, not in the returned object, so the one made for sharpening
  // finds the margins that an earlier one saved. `stores` has to be set before this is called.
  OriginalRows original_of(int chunk) const {
    return {input, rows_of(chunk), radius, stores.row(chunk)};
  }

  // Keeps what sharpening in place would overwrite too soon: the chunks' margins, or the whole
  // plane where that is less. False without memory.
  bool save_source(void* memory, Buffer<uint8_t>& saved) {
    const int store_rows = OriginalRows::store_rows(radius);
    // Radius 5 takes 11 rows a chunk, 352 for 32 chunks: a plane of 1080 rows saves margins, while
    // one of 300 is copied whole.
    if (chunk_count * store_rows > input.height) {
      saved = Buffer<uint8_t>(memory, input.height, input.width);
      if (!saved) return false;
      copy_plane(input, saved.plane());
      // Nothing read from here on is overwritten, and `stores` stays null, which sends sharpen()
      // down the path for separate planes.
      input = saved.plane();
      return true;
    }
    saved = Buffer<uint8_t>(memory, chunk_count, int64_t{store_rows} * input.width);
    if (!saved) return false;
    stores = saved.plane();
    // A chunk's margins belong to its neighbours, which may be sharpened before it.
    for (int chunk = 0; chunk < chunk_count; ++chunk) original_of(chunk).save_margins();
    return true;
  }

  void sharpen(int chunk, int32_t* accumulator) const {
    const Band rows = rows_of(chunk);
    // Only margins saved for sharpening in place set `stores`. Each row is then read from the
    // plane until it is released for writing, and from its copy afterwards.
    if (stores.data) {
      OriginalRows original = original_of(chunk);
      const auto release = [&](int y) { return original.release(y); };
      sharpen_rows(original, release, output, rows, mask, radius, gain_table, accumulator,
                   /*blend_variant=*/0);
    } else {
      ImageUSMSharpen_Box_Stripe(input.data, input.width, input.height, input.pitch, output.data,
                                 output.pitch, rows.begin, rows.end, mask, radius, gain_table,
                                 accumulator, /*blend_variant=*/0);
    }
  }
};

struct BoxSharpenJob {
  const BoxSharpening* sharpening;
  int32_t* accumulator;
  WorkQueue* chunks;
  const Progress* progress;
  int result = kOk;

  // Sharpening a chunk has no way to fail, so a result other than kOk comes from the queue itself.
  int run() const {
    const auto sharpen = [&](int chunk) {
      sharpening->sharpen(chunk, accumulator);
      return kOk;
    };
    return chunks->drain(sharpen, progress);
  }
};

}  // namespace

void ImageUSMSharpen_Box_AddRow(int32_t* accumulator, const uint8_t* row, int width, int radius) {
  box_filter_8u_add_row(accumulator, row, width, radius);
}

void ImageUSMSharpen_Box_SlideRow(int32_t* accumulator, const uint8_t* entering,
                                  const uint8_t* leaving, int width, int radius) {
  box_filter_8u_slide_row(accumulator, entering, leaving, width, radius);
}

// Takes the centre of the gain table, where the stripe takes its start. Each call converts the
// gains to bytes anew, a cost that the stripe pays once for all its rows.
void ImageUSMSharpen_Box_Row(uint8_t* dst, const uint8_t* src, const uint8_t* mask,
                             const int32_t* accumulator, const int32_t* gain_centre, int width,
                             int radius, int multiplier, int blend_variant) {
  sharpen_row(dst, src, mask, accumulator, DetailAmplifier(gain_centre), width, radius, multiplier,
              blend_variant);
}

void ImageUSMSharpen_Box_Stripe(const uint8_t* src, int width, int height, int src_pitch,
                                uint8_t* dst, int dst_pitch, int first_row, int end_row,
                                Image* mask, int radius, const int32_t* gain_table,
                                int32_t* accumulator, int blend_variant) {
  const Plane<const uint8_t> input{src, width, height, src_pitch};
  const auto centre_row = [&](int y) { return input.row(y); };
  sharpen_rows(input, centre_row, {dst, width, height, dst_pitch}, {first_row, end_row}, mask,
               radius, gain_table, accumulator, blend_variant);
}

void* thread_image_usm_box_sharpen(void* job) { return run_job<BoxSharpenJob>(job); }

int Box_SharpenUSM_C1(void* memory, const uint8_t* src, int width, int height, int src_pitch,
                      uint8_t* dst, int dst_pitch, Image* mask, int amount, int radius,
                      uint8_t sigma, int limit, int threads, Progress* progress) {
  // At radius 1023 the area is 2047 * 2047 = 4190209, just below 2^22, so the multiplier is 1. At
  // 1024 it would be 4198401, and each mean would come out as 0.
  if (radius < 0 || radius > kMaxUnsharpRadius) return kInvalidArgument;
  const Plane<const uint8_t> input{src, width, height, src_pitch};
  const Plane<uint8_t> output{dst, width, height, dst_pitch};

  const int workers = filter_workers(threads);
  // A lone worker slides through the plane once. Each further chunk has to build its window again,
  // but from the same integers, so the cut does not show in the output.
  const int chunk_count = workers == 1 ? 1 : kChunkCount;
  const Buffer<int32_t> gains(memory, kGainTableLength);
  const Buffer<int32_t> sums(memory, workers, accumulator_length(width, radius));
  if (!gains || !sums) return kOutOfMemory;
  compute_wei_amount(gains.data(), sigma, amount, limit);

  BoxSharpening sharpening{input, output, mask, radius, gains.data(), chunk_count, {}};
  // Declared outside the condition because `sharpening` holds only a view of it, which the workers
  // still read.
  Buffer<uint8_t> saved;
  if (dst == src && !sharpening.save_source(memory, saved)) return kOutOfMemory;

  if (workers == 1) {
    sharpening.sharpen(0, sums.data());
    return kOk;
  }
  WorkQueue chunks(chunk_count);
  // The last failure that leaves the output untouched: save_source() only reads the plane.
  if (!chunks) return kEventFailed;
  return run_workers(thread_image_usm_box_sharpen, workers, [&](int worker) {
    return BoxSharpenJob{&sharpening, sums.row(worker), &chunks, progress};
  });
}

// The detail form of the gain table has the same entries as the plain one.
int Box_SharpenUSM_Detail_C1(void* memory, const uint8_t* src, int width, int height, int src_pitch,
                             uint8_t* dst, int dst_pitch, Image* mask, int amount, int radius,
                             uint8_t sigma, int limit, int threads, Progress* progress) {
  return Box_SharpenUSM_C1(memory, src, width, height, src_pitch, dst, dst_pitch, mask, amount,
                           radius, sigma, limit, threads, progress);
}
