/*
 * Fills the gaps between the seeds of an enlargement in two steps. The horizontal step completes
 * each row that holds seeds, including those in rows_below, which lie past the destination's last
 * row. The vertical step then computes the rows in between from the completed ones, so its results
 * are valid only after the horizontal step has ended for the whole image. The three exported
 * functions differ only in the factor they pass to the shared templates.
 */
#include "upscale/base_interpolation.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/arithmetic.h"
#include "platform/result.h"

using namespace velmora;

namespace {

// The four weights of a phase add up to 1 << 15, so a flat area keeps its value.
constexpr int kWeightBits = 15;

// Of the seed before an interval, its two ends, and the seed after it.
struct CubicWeights {
  int16_t before, start, end, after;
};

// By factor - 2 and phase - 1. Phase j lies j / factor of the way through an interval.
constexpr CubicWeights kCubicWeights[3][3] = {
    {{-2048, 18432, 18432, -2048}},
    {{-2427, 25486, 10923, -1214}, {-1214, 10923, 25486, -2427}},
    {{-2304, 28416, 7424, -768}, {-2048, 18432, 18432, -2048}, {-768, 7424, 28416, -2304}}};

uint8_t cubic(CubicWeights weights, uint8_t before, uint8_t start, uint8_t end, uint8_t after) {
  const int sum =
      weights.before * before + weights.start * start + weights.end * end + weights.after * after;
  // The negative outer weights overshoot at edges: at 2x, seeds 0, 255, 255, 0 come to 287 after
  // rounding, which is limited to 255.
  return saturate<uint8_t>(static_cast<int16_t>((sum + (1 << (kWeightBits - 1))) >> kWeightBits));
}

template <int kFactor>
uint8_t linear(int phase, uint8_t start, uint8_t end) {
  // At 4x, phase 1 between 10 and 20 gives (30 + 20 + 2) / 4 = 13. Phase 0 returns the start
  // exactly.
  return static_cast<uint8_t>(((kFactor - phase) * start + phase * end + (kFactor + 1) / 2) /
                              kFactor);
}

// Fills `count` intervals from the count + 3 seeds around them.
template <int kFactor>
void cubic_across(const uint8_t* __restrict seeds, int count, uint8_t* __restrict output) {
  for (int i = 0; i < count; ++i) {
    output[i * kFactor] = seeds[i + 1];
    for (int phase = 1; phase < kFactor; ++phase) {
      output[i * kFactor + phase] = cubic(kCubicWeights[kFactor - 2][phase - 1], seeds[i],
                                          seeds[i + 1], seeds[i + 2], seeds[i + 3]);
    }
  }
}

// Completes seed row y of the enlargement into `row`, as far as the destination is wide.
template <int kFactor>
void complete_seed_row(const UpscaleRun& run, int y, uint8_t* row) {
  const int count = run.source.width, width = run.destination.width;
  // Planted seeds are read back from the row itself. Past the planted columns, and throughout the
  // rows below the destination, they come from the source.
  const int planted = y < run.seed_rows() ? run.seed_columns() : 0;
  const uint8_t* source = run.source.row(y);
  const auto seed = [&](int x) { return x < planted ? row[x * kFactor] : source[x]; };
  const int last_interval = count - 2;

  // The seeds are set aside, a run at a time, so that the kernel can store whole vectors. A run
  // that the row's end cuts off is computed aside, and what fits is copied.
  constexpr int kRun = 256;
  std::array<uint8_t, kRun + 3> seeds;
  std::array<uint8_t, kRun * kFactor> cut;
  // The cubic needs a seed on either side of its interval, so it covers 1 .. last_interval - 1.
  // Each run rewrites its seeds unchanged, so the next can still read them from the row.
  for (int first = 1; first < last_interval && first * kFactor < width; first += kRun) {
    const int room = width - first * kFactor;
    // Rounding up includes an interval that the edge cuts: at 3x, 7 remaining pixels take 3
    // intervals, whose 9 pixels go to `cut`, and 7 are copied.
    const int intervals = std::min({kRun, last_interval - first, divide_up(room, kFactor)});
    for (int i = 0; i < intervals + 3; ++i) seeds[i] = seed(first - 1 + i);
    uint8_t* output = row + first * kFactor;
    if (intervals * kFactor <= room) {
      cubic_across<kFactor>(seeds.data(), intervals, output);
    } else {
      cubic_across<kFactor>(seeds.data(), intervals, cut.data());
      std::memcpy(output, cut.data(), room);
    }
  }

  // A source two wide has a single interval, which is merely filled twice. An interval beyond the
  // destination has start >= end and writes nothing.
  for (const int interval : {0, last_interval}) {
    const int start = interval * kFactor, end = std::min(start + kFactor, width);
    const uint8_t a = seed(interval), b = seed(interval + 1);
    for (int x = start; x < end; ++x) row[x] = linear<kFactor>(x - start, a, b);
  }
  const int last_seed = (count - 1) * kFactor;
  if (last_seed < width) std::fill(row + last_seed, row + width, seed(count - 1));
}

void cubic_down(CubicWeights weights, const uint8_t* __restrict before,
                const uint8_t* __restrict start, const uint8_t* __restrict end,
                const uint8_t* __restrict after, int width, uint8_t* __restrict output) {
  for (int x = 0; x < width; ++x) output[x] = cubic(weights, before[x], start[x], end[x], after[x]);
}

// Fills row y from the completed seed rows, unless it is one of them.
template <int kFactor>
void fill_row(const UpscaleRun& run, int y) {
  const Plane<uint8_t> image = run.destination;
  const int count = run.source.height, planted = run.seed_rows();
  const auto seed_row = [&](int index) -> const uint8_t* {
    return index < planted ? image.row(index * kFactor) : run.rows_below.row(index - planted);
  };
  // Rows after the last seed row stay in the last interval: at 3x with 10 source rows, row 29 has
  // interval 9 and phase 2, and copies seed row 9.
  const int interval = std::min(y / kFactor, count - 1);
  const int phase = y - interval * kFactor;
  // The horizontal step has completed the seed rows, and other stripes may be reading them now.
  if (phase == 0) return;

  uint8_t* output = image.row(y);
  const uint8_t* start = seed_row(interval);
  if (interval == count - 1) {
    std::memcpy(output, start, image.width);
  } else if (interval == 0 || interval == count - 2) {
    const uint8_t* end = seed_row(interval + 1);
    for (int x = 0; x < image.width; ++x) output[x] = linear<kFactor>(phase, start[x], end[x]);
  } else {
    cubic_down(kCubicWeights[kFactor - 2][phase - 1], seed_row(interval - 1), start,
               seed_row(interval + 1), seed_row(interval + 2), image.width, output);
  }
}

template <int kFactor>
int base_stripe(const UpscaleRun& run, int first, int end, BaseStep step) {
  const Plane<uint8_t> image = run.destination;
  if (step == BaseStep::kHorizontal) {
    for (int y = first; y < std::min(end, run.seed_rows() * kFactor); y += kFactor) {
      complete_seed_row<kFactor>(run, y / kFactor, image.row(y));
    }
    // Only the stripe that ends at the image's bottom completes these rows, so no two stripes
    // write them.
    if (end == image.height) {
      for (int i = 0; i < run.rows_below.height; ++i) {
        complete_seed_row<kFactor>(run, run.seed_rows() + i, run.rows_below.row(i));
      }
    }
  } else {
    for (int y = first; y < end; ++y) fill_row<kFactor>(run, y);
  }
  return kOk;
}

}  // namespace

int Orvanth_2X_BaseStripe(const UpscaleRun& run, int first, int end, BaseStep step) {
  return base_stripe<2>(run, first, end, step);
}

int Orvanth_3X_BaseStripe(const UpscaleRun& run, int first, int end, BaseStep step) {
  return base_stripe<3>(run, first, end, step);
}

int Orvanth_4X_BaseStripe(const UpscaleRun& run, int first, int end, BaseStep step) {
  return base_stripe<4>(run, first, end, step);
}
