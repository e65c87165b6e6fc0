/*
 * Computes box sums or means with several workers that draw chunks of rows from a shared queue.
 * Each worker owns a row of accumulators, which hold running sums along x of the rows under its
 * window. Within a chunk, the window is first filled, then slid by adding the entering row less
 * the leaving one, and each output sample comes from the difference of two accumulators. Samples
 * past the left and right edges repeat the edge sample, so the window always has its full width.
 * One template serves both sample types, with the kernels as its parameter.
 */
#include "filter/box/box_filter.h"

#include <array>
#include <utility>

#include "filter/box/box_window.h"
#include "platform/arithmetic.h"
#include "platform/buffer.h"
#include "platform/prefetch.h"
#include "platform/simd.h"
#include "platform/work_queue.h"
#include "platform/workers.h"

using namespace velmora;

namespace {

constexpr int kWorkers = 4;
// In samples. The entering row is new to the cache; past its end usually lies the next one.
constexpr int kPrefetchDistance = 1024;

using Ints = hn::ScalableTag<int32_t>;
constexpr int kIntLanes = hn::MaxLanes(Ints{});

// Each lane becomes the sum of the lanes up to it.
template <class Lanes>
HWY_INLINE hn::Vec<Lanes> running_sums(Lanes d, hn::Vec<Lanes> v) {
  // A block is 16 bytes: 4 lanes of 32 bits or 8 of 16 bits. The steps below handle vectors of one
  // or two blocks, which the assertion enforces.
  constexpr int kLanes = hn::MaxLanes(Lanes{}), kBlock = 16 / sizeof(hn::TFromD<Lanes>);
  static_assert(kLanes == kBlock || kLanes == 2 * kBlock);
  // Doubling the shift builds the sums in few steps: 1, 2, 3, 4 becomes 1, 3, 5, 7 and then 1, 3,
  // 6, 10.
  v += hn::ShiftLeftLanes<1>(d, v);
  v += hn::ShiftLeftLanes<2>(d, v);
  if constexpr (kBlock == 8) v += hn::ShiftLeftLanes<4>(d, v);
  // Lanes shift only within blocks of 16 bytes.
  if constexpr (kLanes > kBlock) {
    // The upper block still lacks the total of the lower one. That total is the lower block's last
    // lane, and it is added to the upper block only.
    v += hn::ConcatLowerLower(d, hn::Broadcast<kBlock - 1>(v), hn::Zero(d));
  }
  return v;
}

template <class Lanes>
HWY_INLINE hn::Vec<Lanes> spread_last_lane(Lanes d, hn::Vec<Lanes> v) {
  // A broadcast stays within its block, so a vector of two blocks needs a lookup across the whole
  // vector to reach its last lane.
  if constexpr (hn::MaxLanes(Lanes{}) == 4) {
    return hn::Broadcast<3>(v);
  } else {
    return hn::TableLookupLanes(v, hn::IndicesFromVec(d, hn::Set(d, kIntLanes - 1)));
  }
}

// The running sums of the entering samples less the leaving ones: one vector of them from 32-bit
// samples, and four from pixels, which are summed in pairs and in 16 bits.
template <bool kSlides>
HWY_INLINE std::array<hn::Vec<Ints>, 1> changes_at(const int32_t* entering, const int32_t* leaving,
                                                   int x) {
  const Ints d;
  auto change = hn::LoadU(d, entering + x);
  // Without sliding, the leaving row is not read, so callers may pass whatever pointer is at hand.
  if constexpr (kSlides) change -= hn::LoadU(d, leaving + x);
  return {running_sums(d, change)};
}

template <bool kSlides>
HWY_INLINE std::array<hn::Vec<Ints>, 4> changes_at(const uint8_t* entering, const uint8_t* leaving,
                                                   int x) {
  const hn::ScalableTag<uint16_t> pairs;
  const hn::RebindToSigned<decltype(pairs)> d;
  const auto split = [&](const uint8_t* row) {
    // Viewed as 16 bits, a pair has its even sample in the low byte and its odd one in the high
    // byte.
    const auto both = hn::BitCast(pairs, hn::LoadU(hn::ScalableTag<uint8_t>{}, row + x));
    return std::pair{hn::BitCast(d, both & hn::Set(pairs, 255)),
                     hn::BitCast(d, hn::ShiftRight<8>(both))};
  };
  auto [even, odd] = split(entering);
  if constexpr (kSlides) {
    const auto [even_leaving, odd_leaving] = split(leaving);
    even -= even_leaving;
    odd -= odd_leaving;
  }
  // Samples 1, 2, 3, 4 split into even 1, 3 and odd 2, 4. The sums up to the odd ones are 3, 10,
  // and taking the odd samples off gives 1, 6; interleaved, that is 1, 3, 6, 10. With at most 32
  // samples, the sums stay within 32 * 255 = 8160 either way, which fits 16 signed bits.
  const auto to_odd = running_sums(d, even + odd), to_even = to_odd - odd;

  // Lanes interleave only within blocks, too.
  const auto a = hn::InterleaveLower(d, to_even, to_odd);
  const auto b = hn::InterleaveUpper(d, to_even, to_odd);
  const hn::Half<decltype(d)> half;
  const auto lower = [&](auto v) { return hn::PromoteTo(Ints{}, hn::LowerHalf(half, v)); };
  const auto upper = [&](auto v) { return hn::PromoteTo(Ints{}, hn::UpperHalf(half, v)); };
  // With one block, the first interleaved vector holds the first eight sums. With two, each vector
  // holds a part of both blocks, so the halves have to alternate to come out in sample order.
  if constexpr (kIntLanes == 4) return {lower(a), upper(a), lower(b), upper(b)};
  return {lower(a), lower(b), upper(a), upper(b)};
}

// add_prefix_sums of the entering row less the leaving one, by vectors.
template <bool kSlides, class Sample>
void add_running_sums(int32_t* accumulators, const Sample* entering, const Sample* leaving,
                      int width, int radius) {
  if (width <= 0) return;
  // The leading zero lets the window of column 0 subtract like the others. For a first row 5, 6,
  // 7, 8 and radius 1, the entries become 0, 5, 10, 16, 23, 31, 39, and column 0 gets 16 - 0 = 5 +
  // 5 + 6.
  accumulators[0] = 0;
  int32_t* entry = accumulators + 1;
  // Unsigned, so that the totals may wrap; differences between entries remain right as long as the
  // window's sum itself fits.
  uint32_t total = 0;
  const auto add_sample = [&](int x) {
    total += static_cast<uint32_t>(entering[x]) - (kSlides ? leaving[x] : 0);
    *entry = static_cast<int32_t>(*entry + total);
    ++entry;
  };
  for (int i = 0; i < radius; ++i) add_sample(0);

  const Ints d;
  constexpr int kStep =
      std::tuple_size_v<decltype(changes_at<kSlides>(entering, leaving, 0))> * kIntLanes;
  // The carry holds the total before the current step, beginning with the repeated left samples.
  auto carry = hn::Set(d, static_cast<int32_t>(total));
  int x = 0;
  for (; x + kStep <= width; x += kStep) {
    prefetch_ahead(entering + x, kPrefetchDistance);
    const auto changes = changes_at<kSlides>(entering, leaving, x);
    for (const auto& change : changes) {
      hn::StoreU(hn::LoadU(d, entry) + carry + change, d, entry);
      entry += kIntLanes;
    }
    // The carry moves on only after the whole step is stored, since its changes are all counted
    // from the step's start. The last lane of the last vector is the step's total.
    carry += spread_last_lane(d, changes.back());
  }
  total = hn::GetLane(carry);

  // Finishes the samples that fill no whole step, then repeats the last one `radius` times for the
  // right edge.
  for (; x < width + radius; ++x) add_sample(std::min(x, width - 1));
}

// What sets the two filters apart.
struct Kernels32 {
  using Sample = int32_t;
  static constexpr int kChunkCount = 16;
  static constexpr auto kEntry = thread_box_filter_32i;
  static constexpr auto kAddRow = box_filter_32i_add_row;
  static constexpr auto kSlideRow = box_filter_32i_slide_row;

  int mean;

  void output_row(int32_t* out, const int32_t* accumulators, int width, int radius) const {
    const float reciprocal = 1.0f / static_cast<float>(window_area(radius));
    box_filter_32i_output_row(out, accumulators, width, radius, reciprocal, mean);
  }
};

struct Kernels8 {
  using Sample = uint8_t;
  static constexpr int kChunkCount = 32;
  static constexpr auto kEntry = thread_image_box;
  static constexpr auto kAddRow = box_filter_8u_add_row;
  static constexpr auto kSlideRow = box_filter_8u_slide_row;

  static void output_row(uint8_t* out, const int32_t* accumulators, int width, int radius) {
    box_filter_8u_output_row(out, accumulators, width, radius, mean_reciprocal(radius));
  }
};

template <class Kernels>
struct BoxFilterJob {
  using Sample = typename Kernels::Sample;

  Kernels kernels;
  Plane<const Sample> input;
  Plane<Sample> output;
  int radius;
  int32_t* accumulators;
  RowChunks* chunks;
  int result = kOk;

  int run() const {
    const int width = input.width;
    return chunks->drain([&](Band rows) {
      // A worker's next chunk need not follow its last one, so the sums of the old window are
      // cleared before a new one is built.
      std::fill_n(accumulators, accumulator_length(width, radius), 0);
      slide_window(
          input, rows, radius,
          [&](const Sample* row) { Kernels::kAddRow(accumulators, row, width, radius); },
          [&](const Sample* entering, const Sample* leaving) {
            Kernels::kSlideRow(accumulators, entering, leaving, width, radius);
          },
          [&](int y) { kernels.output_row(output.row(y), accumulators, width, radius); });
    });
  }
};

template <class Kernels>
int box_filter(void* memory, Kernels kernels, Plane<const typename Kernels::Sample> input,
               Plane<typename Kernels::Sample> output, int radius) {
  if (radius < 0) return kInvalidArgument;
  if (input.empty()) return kOk;

  // Separate rows let the workers accumulate without locking.
  const Buffer<int32_t> accumulators(memory, kWorkers, accumulator_length(input.width, radius));
  if (!accumulators) return kOutOfMemory;
  RowChunks chunks(input.height, Kernels::kChunkCount, /*multiple=*/2);
  if (!chunks) return kEventFailed;

  return run_workers(Kernels::kEntry, kWorkers, [&](int worker) {
    return BoxFilterJob<Kernels>{kernels, input, output, radius, accumulators.row(worker), &chunks};
  });
}

}  // namespace

int Box_Filter_NS32I(void* memory, const int32_t* src, int width, int height, int src_pitch,
                     int32_t* dst, int dst_pitch, int radius, int mean) {
  return box_filter(memory, Kernels32{mean}, {src, width, height, src_pitch},
                    {dst, width, height, dst_pitch}, radius);
}

int Box_Filter_C1(void* /*memory*/, const uint8_t* src, int width, int height, int src_pitch,
                  uint8_t* dst, int dst_pitch, int radius) {
  // The caller's memory handle is not used: the accumulators are requested with a null one.
  return box_filter(nullptr, Kernels8{}, {src, width, height, src_pitch},
                    {dst, width, height, dst_pitch}, radius);
}

void* thread_box_filter_32i(void* job) { return run_job<BoxFilterJob<Kernels32>>(job); }
void* thread_image_box(void* job) { return run_job<BoxFilterJob<Kernels8>>(job); }

void box_filter_32i_add_row(int32_t* accumulators, const int32_t* row, int width, int radius) {
  add_running_sums<false>(accumulators, row, row, width, radius);
}

void box_filter_32i_slide_row(int32_t* accumulators, const int32_t* entering,
                              const int32_t* leaving, int width, int radius) {
  add_running_sums<true>(accumulators, entering, leaving, width, radius);
}

void box_filter_32i_output_row(int32_t* __restrict out, const int32_t* __restrict accumulators,
                               int width, int radius, float reciprocal, int mean) {
  // Without `mean` the sums are written as they are, and the reciprocal is ignored.
  if (!mean) {
    for (int x = 0; x < width; ++x) out[x] = window_sum(accumulators, x, radius);
    return;
  }

  const hn::ScalableTag<int32_t> ints;
  const hn::ScalableTag<float> floats;
  const int lanes = hn::Lanes(ints);
  // The window of column x ends 2 * radius + 1 entries after it begins, so this pointer and the
  // plain one give both ends at the same index.
  const int32_t* ahead = accumulators + 2 * radius + 1;
  int x = 0;
  for (; x + lanes <= width; x += lanes) {
    const auto sum = hn::Sub(hn::LoadU(ints, ahead + x), hn::LoadU(ints, accumulators + x));
    const auto scaled = hn::Mul(hn::ConvertTo(floats, sum), hn::Set(floats, reciprocal));
    hn::StoreU(hn::ConvertTo(ints, scaled), ints, out + x);
  }
  // The remaining columns use the same float product and truncation as the vectors, so a column's
  // value does not depend on which loop reaches it.
  for (; x < width; ++x) {
    out[x] = truncate_to_int(static_cast<float>(window_sum(accumulators, x, radius)) * reciprocal);
  }
}

void box_filter_8u_add_row(int32_t* accumulators, const uint8_t* row, int width, int radius) {
  add_running_sums<false>(accumulators, row, row, width, radius);
}

void box_filter_8u_slide_row(int32_t* accumulators, const uint8_t* entering, const uint8_t* leaving,
                             int width, int radius) {
  add_running_sums<true>(accumulators, entering, leaving, width, radius);
}

void box_filter_8u_output_row(uint8_t* __restrict out, const int32_t* __restrict accumulators,
                              int width, int radius, int reciprocal) {
  for (int x = 0; x < width; ++x) {
    // The reciprocal is a fixed-point number, whose kMeanBits fraction bits the shift removes.
    // Multiplying as unsigned keeps an overflow from being undefined, and the result is clamped to
    // a byte.
    const int32_t mean = static_cast<uint32_t>(reciprocal) * window_sum(accumulators, x, radius);
    out[x] = saturate<uint8_t>(mean >> kMeanBits);
  }
}
