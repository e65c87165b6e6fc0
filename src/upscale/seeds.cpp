/*
 * Copies source luma rows onto the sparse grid of seeds in the enlarged destination, and marks in
 * run.edges the pixels whose Laplacian is large. The sharpening variant runs the plain pass first
 * and then overwrites seeds, computing them from the source. Both need the rows above and below,
 * and leave the first and last columns unmarked and unsharpened.
 */
#include "upscale/seeds.h"

#include <cstdlib>

#include "platform/arithmetic.h"
#include "platform/result.h"

using namespace velmora;

namespace {

constexpr int kEdgeThreshold = 20;
constexpr int kSharpenThreshold = 4;
constexpr int kGainBits = 16;

int16_t laplacian(const uint8_t* pixel, int pitch) {
  return static_cast<int16_t>(pixel[-pitch] + pixel[pitch] + pixel[-1] + pixel[1] - 4 * pixel[0]);
}

void mark_edges(const uint8_t* __restrict row, int pitch, int width, uint8_t* __restrict marks) {
  for (int x = 1; x < width - 1; ++x) {
    marks[x] = std::abs(laplacian(row + x, pitch)) > kEdgeThreshold;
  }
}

void sharpen_seeds(const UpscaleRun& run, int y, int32_t gain) {
  if (y >= run.seed_rows()) return;
  const uint8_t* row = run.source.row(y);
  uint8_t* seeds = run.destination.row(y * run.factor);
  const int end = std::min(run.seed_columns(), run.source.width - 1);
  for (int x = 1; x < end; ++x) {
    const int64_t curvature = laplacian(row + x, run.source.pitch);
    if (std::abs(curvature) < kSharpenThreshold) continue;
    // In Q16, with half added to round: a pixel of 100 with a curvature of -40 and a gain of 16384
    // (0.25) becomes 110.
    const int64_t value = (row[x] << kGainBits) - gain * curvature + (1 << (kGainBits - 1));
    seeds[x * run.factor] = saturate<uint8_t>(value >> kGainBits);
  }
}

// The end of the rows of the pairs that start at first, first + 2, ... below `end`.
int end_of_pairs(int first, int end) { return first + round_up(std::max(end - first, 0), 2); }

}  // namespace

void velmora::plant_seeds(const UpscaleRun& run, int y) {
  if (y >= run.seed_rows()) return;
  const uint8_t* row = run.source.row(y);
  uint8_t* seeds = run.destination.row(y * run.factor);
  const int count = run.seed_columns(), factor = run.factor;
  for (int x = 0; x < count; ++x) seeds[x * factor] = row[x];
}

int Orvanth_nX_SeedStripe(const UpscaleRun& run, int first, int end) {
  // With first 1 and end 4 the pairs are 1, 2 and 3, 4, so the loop reaches row `end` itself.
  for (int y = first; y < end_of_pairs(first, end); ++y) {
    plant_seeds(run, y);
    // Rows whose seeds the destination has no room for are marked too.
    mark_edges(run.source.row(y), run.source.pitch, run.source.width, run.edges.row(y));
  }
  return kOk;
}

int Orvanth_nX_SeedSharpenStripe(const UpscaleRun& run, int first, int end, int32_t gain) {
  Orvanth_nX_SeedStripe(run, first, end);
  for (int y = first; y < end_of_pairs(first, end); ++y) sharpen_seeds(run, y, gain);
  return kOk;
}
