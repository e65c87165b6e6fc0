#include "filter/sharpen/box_unsharp.h"

#include <algorithm>

#include "filter/box/box_filter.h"
#include "filter/box/box_window.h"
#include "filter/sharpen/gain.h"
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
    const int share = std::max(full_weight - weights[x], 0);
    sharpened[x] += (share * (source[x] - sharpened[x]) + 64) >> 7;
  }
}

struct BoxSharpenJob {
  Plane<const uint8_t> input;
  Plane<uint8_t> output;
  Image* mask;
  int radius;
  const int32_t* gain_table;
  int32_t* accumulator;
  RowChunks* chunks;
  const Progress* progress;
  int result = kOk;

  void sharpen(Band rows) const {
    ImageUSMSharpen_Box_Stripe(input.data, input.width, input.height, input.pitch, output.data,
                               output.pitch, rows.begin, rows.end, mask, radius, gain_table,
                               accumulator, 0);
  }

  int run() const {
    return chunks->drain([&](Band rows) { sharpen(rows); }, progress);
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

void ImageUSMSharpen_Box_Row(uint8_t* dst, const uint8_t* src, const uint8_t* mask,
                             const int32_t* accumulator, const int32_t* gain_centre, int width,
                             int radius, int multiplier, int blend_variant) {
  box_filter_8u_output_row(dst, accumulator, width, radius, multiplier);
  amplify_detail(src, dst, width, gain_centre);
  if (mask) blend_with_source(src, mask, dst, width, blend_variant == 0 ? 64 : 128);
}

void ImageUSMSharpen_Box_Stripe(const uint8_t* src, int width, int height, int src_pitch,
                                uint8_t* dst, int dst_pitch, int first_row, int end_row,
                                Image* mask, int radius, const int32_t* gain_table,
                                int32_t* accumulator, int blend_variant) {
  const Plane<const uint8_t> input{src, width, height, src_pitch};
  const Plane<uint8_t> output{dst, width, height, dst_pitch};
  if (input.empty() || first_row >= end_row) return;
  const bool masked = mask && mask->plane[0];
  const int multiplier = mean_reciprocal(radius);

  std::fill_n(accumulator, width + 2 * radius + 1, 0);
  slide_window(
      input, {first_row, end_row}, radius,
      [&](const uint8_t* row) { ImageUSMSharpen_Box_AddRow(accumulator, row, width, radius); },
      [&](const uint8_t* entering, const uint8_t* leaving) {
        ImageUSMSharpen_Box_SlideRow(accumulator, entering, leaving, width, radius);
      },
      [&](int y) {
        ImageUSMSharpen_Box_Row(output.row(y), input.row(y),
                                masked ? luma_of(*mask).row(y) : nullptr, accumulator,
                                gain_table + kGainCentre, width, radius, multiplier, blend_variant);
      });
}

void* thread_image_usm_box_sharpen(void* job) { return run_job<BoxSharpenJob>(job); }

int Box_SharpenUSM_C1(void* memory, const uint8_t* src, int width, int height, int src_pitch,
                      uint8_t* dst, int dst_pitch, Image* mask, int amount, int radius,
                      uint8_t sigma, int limit, int threads, Progress* progress) {
  if (radius < 0 || radius > kMaxUnsharpRadius) return kInvalidArgument;
  const Plane<const uint8_t> input{src, width, height, src_pitch};
  const Plane<uint8_t> output{dst, width, height, dst_pitch};

  const int workers = filter_workers(threads);
  const Buffer<int32_t> gains(memory, kGainTableLength);
  const Buffer<int32_t> sums(memory, workers, accumulator_length(width, radius));
  if (!gains || !sums) return kOutOfMemory;
  compute_wei_amount(gains.data(), sigma, amount, limit);

  const auto make_job = [&](int worker, RowChunks* chunks) {
    return BoxSharpenJob{input,        output,           mask,   radius,
                         gains.data(), sums.row(worker), chunks, progress};
  };
  if (workers == 1) {
    make_job(0, nullptr).sharpen({0, height});
    return kOk;
  }
  RowChunks chunks(height, kChunkCount, 2);
  if (!chunks) return kEventFailed;
  return run_workers(thread_image_usm_box_sharpen, workers,
                     [&](int worker) { return make_job(worker, &chunks); });
}

// The detail form of the gain table has the same entries as the plain one.
int Box_SharpenUSM_Detail_C1(void* memory, const uint8_t* src, int width, int height, int src_pitch,
                             uint8_t* dst, int dst_pitch, Image* mask, int amount, int radius,
                             uint8_t sigma, int limit, int threads, Progress* progress) {
  return Box_SharpenUSM_C1(memory, src, width, height, src_pitch, dst, dst_pitch, mask, amount,
                           radius, sigma, limit, threads, progress);
}
