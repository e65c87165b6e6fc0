/*
 * Sharpens a plane with a high-pass that reaches four samples to either side along a pixel's
 * column and row, clamps both results to nearby values and blends them by gradient. The two entry
 * points differ in where they sharpen: one looks up each 4 x 4 block in the map from CalcEdgeMap,
 * the other tests each pixel's own gradients. Both turn the amount into a Q15 gain and start
 * workers that share the rows in chunks. A row is copied before it is sharpened, so skipped pixels
 * already hold their source value.
 */
#include "filter/edge/edge_sharpen.h"

#include <array>
#include <cstdlib>
#include <memory>

#include "filter/edge/edge_map.h"
#include "filter/edge/reciprocal_estimate.h"
#include "platform/workers.h"

using namespace velmora;

namespace {

constexpr int kEdgeMapWorkers = 8;
constexpr int kGradientWorkers = 4;
constexpr int kChunkCount = 32;
constexpr int kMapFactor = 4;
constexpr int kReach = 4;  // of the high-pass, and so the border that is copied
constexpr int kGainBits = 15;
constexpr int kWeightBits = 14;
constexpr int kFullMask = 64;

// The index is the sum of two gradients plus 1, at most 255 + 255 + 1 = 511. Entry 0 stays unused.
constexpr auto kEstimates = [] {
  std::array<int32_t, kMaxEstimated + 1> table{};
  for (int value = 1; value <= kMaxEstimated; ++value) table[value] = reciprocal_estimate(value);
  return table;
}();

// Which neighbours bound a sharpened value: those one away, or those two and four away.
enum class Range { kNear, kWide };

// A pixel's column or row.
struct Axis {
  const uint8_t* centre;
  int step1, step2, step3, step4;

  // sharpened() reads four samples on both sides of `p` along `step`, so they must exist. The
  // loops here ensure it by staying kReach away from the plane's edges.
  static Axis through(const uint8_t* p, int step) {
    return {p, step, 2 * step, 3 * step, 4 * step};
  }

  int gradient() const { return std::abs(centre[-step1] - centre[step1]); }

  // `gain` is in Q15, and `rounding` is 0 to truncate or half a unit to round. With a gain of
  // 49152, which is 1.5, a response of 100 adds 100 * 1 + (100 * 16384 >> 15) = 150 before the
  // clamp.
  template <Range kRange>
  int sharpened(int gain, int rounding) const {
    const auto pair = [&](int step) { return centre[-step] + centre[step]; };
    const auto low = [&](int step) { return std::min(centre[-step], centre[step]); };
    const auto high = [&](int step) { return std::max(centre[-step], centre[step]); };
    // The weights cancel, as 2 * (26 + 18 + 8 + 1) = 106, so a flat area gives 0. The extremes are
    // 106 * 255 = 27030 and its negative, which fit 16 bits.
    const int16_t response =
        106 * *centre - 26 * pair(step1) - 18 * pair(step2) - 8 * pair(step3) - pair(step4);
    // The gain's whole part and its fraction go apart, so that none overflows 32 bits.
    const int value = *centre + response * (gain >> kGainBits) +
                      ((response * (gain & ((1 << kGainBits) - 1)) + rounding) >> kGainBits);

    const uint8_t lowest = kRange == Range::kNear ? low(step1) : std::min(low(step2), low(step4));
    const uint8_t highest =
        kRange == Range::kNear ? high(step1) : std::max(high(step2), high(step4));
    // The centre counts as part of the range, so a local peak is never raised and a local dip
    // never lowered. Between neighbours of 90 and 110, a centre of 100 sharpened to 130 ends at
    // 110.
    return std::min<int>(std::max<int>(value, std::min(lowest, *centre)),
                         std::max(highest, *centre));
  }
};

// The row's share of the blend, in Q14.
int exact_weight(const Axis& column, const Axis& row) {
  // The 1 prevents a division by zero where both gradients are 0, and keeps the weight below one.
  // Gradients of 30 along the row and 10 along the column give 491520 / 41 = 11988, about 0.73.
  return (row.gradient() << kWeightBits) / (column.gradient() + row.gradient() + 1);
}

template <Range kRange>
int blend(const Axis& column, const Axis& row, int weight, int gain, int rounding = 0) {
  return (column.sharpened<kRange>(gain, rounding) * ((1 << kWeightBits) - weight) +
          row.sharpened<kRange>(gain, rounding) * weight) >>
         kWeightBits;
}

// The body of a gradient row goes in runs, which are vector work but for the table of estimates.
constexpr int kRunLength = 64;

// Takes at most kRunLength pixels, the size of its local arrays. `out` must already hold a copy of
// `in`, because a run without a steep gradient returns early and writes nothing.
void sharpen_run(const uint8_t* __restrict in, int pitch, uint8_t* __restrict out, int count,
                 int16_t threshold, int gain) {
  uint8_t vertical[kRunLength], horizontal[kRunLength], steepest = 0;
  for (int x = 0; x < count; ++x) {
    vertical[x] = Axis::through(in + x, pitch).gradient();
    horizontal[x] = Axis::through(in + x, 1).gradient();
    steepest = std::max(steepest, std::max(vertical[x], horizontal[x]));
  }
  if (steepest <= threshold) return;

  int16_t weights[kRunLength];
  for (int x = 0; x < count; ++x) {
    const int estimate = kEstimates[vertical[x] + horizontal[x] + 1];
    // The estimate is in Q17, and the shift brings the product to Q14. For a horizontal gradient
    // of 30 and a vertical one of 10, the estimate of 1 / 41 is 3192 and the weight 11970, where
    // exact_weight gives 11988.
    weights[x] = estimate * horizontal[x] >> (kEstimateBits - kWeightBits);
  }
  for (int x = 0; x < count; ++x) {
    const uint8_t sharp =
        blend<Range::kWide>(Axis::through(in + x, pitch), Axis::through(in + x, 1), weights[x],
                            gain, 1 << (kGainBits - 1));
    const uint8_t plain = in[x];
    // The sharpened value is computed for the whole run and dropped here where the gradient is too
    // weak, so the loop needs no early exit.
    out[x] = std::max(vertical[x], horizontal[x]) > threshold ? sharp : plain;
  }
}

// The body, in whole groups of eight, rounds and estimates; the tail truncates and divides.
void sharpen_by_gradient(const uint8_t* in, int pitch, uint8_t* out, int width, int threshold,
                         int gain) {
  // The subtracted 1 leaves the tail at least one inner column. A width of 17 has nine, eight for
  // the body and one for the tail; a width of 16 has eight, and all go to the tail. As the two
  // paths round differently, moving this limit changes the output.
  const int body_end = kReach + round_down(std::max(width - 2 * kReach - 1, 0), 8);
  for (int x = kReach; x < body_end; x += kRunLength) {
    sharpen_run(in + x, pitch, out + x, std::min(body_end - x, kRunLength),
                static_cast<int16_t>(threshold), gain);
  }
  for (int x = body_end; x < width - kReach; ++x) {
    const Axis column = Axis::through(in + x, pitch);
    const Axis row = Axis::through(in + x, 1);
    if (std::max(column.gradient(), row.gradient()) <= threshold) continue;
    out[x] = blend<Range::kWide>(column, row, exact_weight(column, row), gain);
  }
}

// Copies `rows`, and calls sharpen_row(y) for each of them that is not part of the border.
template <class SharpenRow>
void copy_and_sharpen(Plane<const uint8_t> source, Plane<uint8_t> destination, Band rows,
                      SharpenRow sharpen_row) {
  // The copy has to come first, or it would overwrite the sharpened pixels. Neighbouring rows are
  // read from the source and not from the destination, so chunks can be done in any order.
  for (int y = rows.begin; y < rows.end; ++y) {
    std::copy_n(source.row(y), source.width, destination.row(y));
    if (y >= kReach && y < source.height - kReach) sharpen_row(y);
  }
}

}  // namespace

int _tag_SHARPENEDGETHREAD::run() const {
  const int pitch = source.pitch;
  const int end = source.width - kReach;
  const auto sharpen_row = [&](int y) {
    // The map row is looked up for each pixel row, so a chunk may begin or end inside a block.
    const uint8_t* edges = edge_map.row(y / kMapFactor);
    // The mask is read at the source's coordinates, so it must cover the whole source.
    const uint8_t* mask_row = mask ? luma_of(*mask).row(y) : nullptr;
    // Starting at 4 keeps `group` a multiple of the map's factor, so that each step matches one
    // map column. The limit in the inner loop cuts the last block off at the border.
    for (int group = kReach; group < end; group += kMapFactor) {
      if (!edges[group / kMapFactor]) continue;
      for (int x = group; x < std::min(group + kMapFactor, end); ++x) {
        SharpenEdge_C1_S4_Pixel(source.row(y) + x, destination.row(y) + x, x, pitch, 2 * pitch,
                                3 * pitch, 4 * pitch, mask_row, gain);
      }
    }
  };
  return chunks->drain([&](int chunk) {
    copy_and_sharpen(source, destination,
                     band_of(source.height, kChunkCount, chunk, /*multiple=*/2), sharpen_row);
    return cancelled(progress) ? kCancelled : kOk;
  });
}

int _tag_SHARPENEDGEDSTTHREAD::run() const {
  const auto sharpen_row = [&](int y) {
    sharpen_by_gradient(source.row(y), source.pitch, destination.row(y), source.width, threshold,
                        gain);
  };
  return chunks->drain([&](Band rows) { copy_and_sharpen(source, destination, rows, sharpen_row); },
                       progress);
}

int SharpenEdge_C1_S4_Edgemap(void* memory, const uint8_t* src, int width, int height,
                              int src_pitch, uint8_t* dst, int dst_pitch, Image* mask,
                              int edge_threshold, float amount, Progress* progress) {
  constexpr float kGainPerAmount = 618.26416f;  // 65536 / 106
  if (!dst || dst == src) return kUnsupported;
  const Plane<const uint8_t> source{src, width, height, src_pitch};
  const Plane<uint8_t> destination{dst, width, height, dst_pitch};
  if (source.empty()) return kOk;

  Plane<uint8_t> map;
  // The cast is needed only for the signature: CalcEdgeMap views the pixels as const. Whatever its
  // failure code, the caller gets kOutOfMemory.
  if (CalcEdgeMap(memory, const_cast<uint8_t*>(src), width, height, src_pitch, kMapFactor,
                  edge_threshold, &map.data, &map.width, &map.height, &map.pitch) != kOk) {
    return kOutOfMemory;
  }
  const auto free_map = [memory](uint8_t* pixels) { MMemFree(memory, pixels); };
  // The jobs hold mere views of the map, so it has to live until run_workers returns. This owner
  // frees it on every return from here on.
  const std::unique_ptr<uint8_t, decltype(free_map)> owner(map.data, free_map);
  if (cancelled(progress)) return kCancelled;

  // The high-pass yields 106 times the distance from the weighted mean. Dividing by 106 undoes
  // that, and 65536 is 2 in Q15, so an amount of 1 gives a gain of 618.
  const int gain = truncate_to_int(0.5f + amount * kGainPerAmount);
  WorkQueue chunks(kChunkCount);
  if (!chunks) return kEventFailed;
  // The jobs are all alike and ignore their number; the shared queue divides the work.
  const auto make_job = [&](int) {
    return _tag_SHARPENEDGETHREAD{kOk, source, destination, map, mask, gain, &chunks, progress};
  };
  return run_workers(thread_image_sharpen_c1_s4_edgemap, kEdgeMapWorkers, make_job,
                     Caller::kRunsFirstJob);
}

int SharpenEdge_C1_S4_Dst(const uint8_t* src, int width, int height, int src_pitch, uint8_t* dst,
                          int dst_pitch, int gradient_threshold, float amount, Progress* progress) {
  constexpr float kGainPerAmount = 0.018867925f;  // 1 / 53
  if (!dst || dst == src) return kUnsupported;
  const Plane<const uint8_t> source{src, width, height, src_pitch};
  const Plane<uint8_t> destination{dst, width, height, dst_pitch};
  if (source.empty()) return kOk;

  // The scale equals that of the edge-map sharpener, since 32768 / 53 is 65536 / 106. An amount of
  // 1 gives 618 here too.
  const int gain = truncate_to_int(0.5f + amount * kGainPerAmount * (1 << kGainBits));
  RowChunks chunks(height, kChunkCount, /*multiple=*/2);
  if (!chunks) return kEventFailed;
  return run_workers(thread_image_sharpen_c1_s4_dst, kGradientWorkers, [&](int) {
    return _tag_SHARPENEDGEDSTTHREAD{.source = source,
                                     .destination = destination,
                                     .threshold = gradient_threshold,
                                     .gain = gain,
                                     .chunks = &chunks,
                                     .progress = progress};
  });
}

void SharpenEdge_C1_S4_Pixel(const uint8_t* p, uint8_t* out, int column, int pitch, int pitch2,
                             int pitch3, int pitch4, const uint8_t* mask_row, int gain) {
  const Axis vertical{p, pitch, pitch2, pitch3, pitch4};
  const Axis horizontal = Axis::through(p, 1);
  const int sharp =
      blend<Range::kNear>(vertical, horizontal, exact_weight(vertical, horizontal), gain);
  // Counts in 64ths how much of the source stays. With a mask value of 16 it is 48, and a pixel of
  // 100 sharpened to 120 becomes (-20 * 48 + 120 * 64 + 32) / 64 = 105. The lower limit of 0 keeps
  // mask values above 64 from pushing the result past the sharpened one.
  const int kept = mask_row ? std::max(kFullMask - mask_row[column], 0) : 0;
  *out = ((*p - sharp) * kept + sharp * kFullMask + kFullMask / 2) / kFullMask;
}

void* thread_image_sharpen_c1_s4_edgemap(void* job) { return run_job<_tag_SHARPENEDGETHREAD>(job); }
void* thread_image_sharpen_c1_s4_dst(void* job) { return run_job<_tag_SHARPENEDGEDSTTHREAD>(job); }
