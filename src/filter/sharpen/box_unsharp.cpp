#include "filter/sharpen/box_unsharp.h"

#include <algorithm>

#include "filter/sharpen/gain.h"
#include "filter/worker_count.h"
#include "platform/buffer.h"
#include "platform/image.h"
#include "platform/simd.h"
#include "platform/work_queue.h"
#include "platform/workers.h"

using namespace velmora;

namespace {

constexpr int kMeanBits = 22;
constexpr int kMaxRadius = 1023;  // beyond it the area's reciprocal is 0
constexpr int kChunkCount = 32;
constexpr int kAccumulatorGap = 100;  // keeps the workers out of each other's cache lines

using Words = hn::ScalableTag<int16_t>;
constexpr int kWordLanes = hn::MaxLanes(Words{});

// Each lane becomes the sum of the lanes up to it.
HWY_INLINE hn::Vec<Words> running_sums(hn::Vec<Words> v) {
  static_assert(kWordLanes == 8 || kWordLanes == 16);
  const Words d;
  v += hn::ShiftLeftLanes<1>(d, v);
  v += hn::ShiftLeftLanes<2>(d, v);
  v += hn::ShiftLeftLanes<4>(d, v);
  // Lanes shift only within blocks of eight.
  if constexpr (kWordLanes == 16) v += hn::ConcatLowerLower(d, hn::Broadcast<7>(v), hn::Zero(d));
  return v;
}

// Adds the running sums of the entering row, less those of the leaving one. They may wrap.
template <bool kSlides>
void add_running_sums(int32_t* accumulator, const uint8_t* entering, const uint8_t* leaving,
                      int width, int radius) {
  int32_t* entry = accumulator + 1;
  uint32_t total = 0;
  const auto add_pixel = [&](int x) {
    total += entering[x] - (kSlides ? leaving[x] : 0);
    *entry = static_cast<int32_t>(*entry + total);
    ++entry;
  };
  for (int i = 0; i < radius; ++i) add_pixel(0);

  const Words words;
  const hn::Half<Words> half;
  const hn::Rebind<uint8_t, Words> bytes;
  const hn::RepartitionToWide<Words> d;
  const auto last_lane = hn::IndicesFromVec(d, hn::Set(d, kWordLanes / 2 - 1));
  auto carry = hn::Set(d, static_cast<int32_t>(total));
  int x = 0;
  for (; x + kWordLanes <= width; x += kWordLanes, entry += kWordLanes) {
    auto change = hn::PromoteTo(words, hn::LoadU(bytes, entering + x));
    if constexpr (kSlides) change -= hn::PromoteTo(words, hn::LoadU(bytes, leaving + x));
    const auto sums = running_sums(change);
    const auto lower = hn::PromoteTo(d, hn::LowerHalf(half, sums));
    const auto upper = hn::PromoteTo(d, hn::UpperHalf(half, sums));
    hn::StoreU(hn::LoadU(d, entry) + carry + lower, d, entry);
    hn::StoreU(hn::LoadU(d, entry + kWordLanes / 2) + carry + upper, d, entry + kWordLanes / 2);
    carry += hn::TableLookupLanes(upper, last_lane);
  }
  total = hn::GetLane(carry);

  for (; x < width + radius; ++x) add_pixel(std::min(x, width - 1));
}

void box_means(const int32_t* __restrict sums, uint8_t* __restrict means, int width, int window,
               uint32_t multiplier) {
  for (int x = 0; x < width; ++x) {
    const uint32_t sum = static_cast<uint32_t>(sums[x + window]) - sums[x];
    means[x] = static_cast<uint8_t>(sum * multiplier >> kMeanBits);
  }
}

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
  add_running_sums<false>(accumulator, row, nullptr, width, radius);
}

void ImageUSMSharpen_Box_SlideRow(int32_t* accumulator, const uint8_t* entering,
                                  const uint8_t* leaving, int width, int radius) {
  add_running_sums<true>(accumulator, entering, leaving, width, radius);
}

void ImageUSMSharpen_Box_Row(uint8_t* dst, const uint8_t* src, const uint8_t* mask,
                             const int32_t* accumulator, const int32_t* gain_centre, int width,
                             int radius, int multiplier, int blend_variant) {
  box_means(accumulator, dst, width, 2 * radius + 1, multiplier);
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
  const int window = 2 * radius + 1;
  const int multiplier = (1 << kMeanBits) / (window * window);

  std::fill_n(accumulator, width + window, 0);
  for (int y = first_row - radius; y <= first_row + radius; ++y) {
    ImageUSMSharpen_Box_AddRow(accumulator, input.clamped_row(y), width, radius);
  }
  for (int y = first_row; y < end_row; ++y) {
    if (y > first_row) {
      ImageUSMSharpen_Box_SlideRow(accumulator, input.clamped_row(y + radius),
                                   input.clamped_row(y - radius - 1), width, radius);
    }
    ImageUSMSharpen_Box_Row(output.row(y), input.row(y), masked ? luma_of(*mask).row(y) : nullptr,
                            accumulator, gain_table + kGainCentre, width, radius, multiplier,
                            blend_variant);
  }
}

void* thread_image_usm_box_sharpen(void* job) { return run_job<BoxSharpenJob>(job); }

int Box_SharpenUSM_C1(void* memory, const uint8_t* src, int width, int height, int src_pitch,
                      uint8_t* dst, int dst_pitch, Image* mask, int amount, int radius,
                      uint8_t sigma, int limit, int threads, Progress* progress) {
  if (radius < 0 || radius > kMaxRadius) return kInvalidArgument;
  const Plane<const uint8_t> input{src, width, height, src_pitch};
  const Plane<uint8_t> output{dst, width, height, dst_pitch};

  const int workers = filter_workers(threads);
  const Buffer<int32_t> gains(memory, kGainTableLength);
  const Buffer<int32_t> sums(memory, workers, int64_t{width} + 2 * radius + 1 + kAccumulatorGap);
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
