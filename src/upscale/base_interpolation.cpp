#include "upscale/base_interpolation.h"

#include <array>
#include <cstring>

#include "platform/arithmetic.h"
#include "platform/result.h"

using namespace velmora;

namespace {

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
  return saturate<uint8_t>(static_cast<int16_t>((sum + (1 << (kWeightBits - 1))) >> kWeightBits));
}

template <int kFactor>
uint8_t linear(int phase, uint8_t start, uint8_t end) {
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

// Completes a row of `width` pixels from its `count` seeds, at least 2.
template <int kFactor>
void complete_seed_row(uint8_t* row, int count, int width) {
  const int last_interval = count - 2;

  // The seeds are set aside, a run at a time, so that the kernel can store whole vectors.
  constexpr int kRun = 256;
  std::array<uint8_t, kRun + 3> seeds;
  for (int first = 1; first < last_interval; first += kRun) {
    const int intervals = std::min(kRun, last_interval - first);
    for (int i = 0; i < intervals + 3; ++i) seeds[i] = row[(first - 1 + i) * kFactor];
    cubic_across<kFactor>(seeds.data(), intervals, row + first * kFactor);
  }

  for (uint8_t* start : {row, row + last_interval * kFactor}) {
    for (int phase = 1; phase < kFactor; ++phase) {
      start[phase] = linear<kFactor>(phase, start[0], start[kFactor]);
    }
  }
  uint8_t* last_seed = row + (count - 1) * kFactor;
  std::fill(last_seed + 1, row + width, *last_seed);
}

void cubic_down(CubicWeights weights, const uint8_t* __restrict before,
                const uint8_t* __restrict start, const uint8_t* __restrict end,
                const uint8_t* __restrict after, int width, uint8_t* __restrict output) {
  for (int x = 0; x < width; ++x) output[x] = cubic(weights, before[x], start[x], end[x], after[x]);
}

// Fills row y from the `count` completed seed rows, unless it is one of them.
template <int kFactor>
void fill_row(Plane<uint8_t> image, int count, int y) {
  const auto seed_row = [&](int index) { return image.row(index * kFactor); };
  const int interval = std::min(y / kFactor, count - 1);
  const int phase = y - interval * kFactor;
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
      complete_seed_row<kFactor>(image.row(y), run.seed_columns(), image.width);
    }
  } else {
    for (int y = first; y < end; ++y) fill_row<kFactor>(image, run.seed_rows(), y);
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
