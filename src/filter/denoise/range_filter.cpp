/*
 * Smooths a block's reduced levels and carries the change back up to its full-size rows. The
 * filter takes its weights and reciprocals from tables that DenoiseTables::fill must have
 * prepared. vktPyramidDenoiseBlock goes from the coarsest level to the finest: it adds the coarser
 * level's corrections, if there is one, to the level's pixels in the scratch, filters the scratch,
 * and overwrites the level with new corrections. Those of level 1 are added to the block itself,
 * which is not filtered at full size.
 */
#include "filter/denoise/range_filter.h"

#include <algorithm>
#include <cmath>

#include "filter/byte_lanes.h"
#include "filter/denoise/expand.h"
#include "filter/denoise/pyramid.h"
#include "platform/arithmetic.h"
#include "platform/result.h"

using namespace velmora;

namespace {

constexpr int kFullWeight = 255;  // the centre's own
// A rounded sum is at most 255.5 times its total, so its product with 2^20 / total stays below
// 2^28 and fits 32 bits.
constexpr int kReciprocalBits = 20;
constexpr int kMaxRun = 256;
constexpr float kLeastLinThreshold = 60;

template <class Decay>
void fill_weights(uint8_t* table, float threshold, Decay decay) {
  for (int d = 0; d < 256; ++d) {
    uint8_t weight = 0;
    // A threshold of 0 cannot be divided by; its weights of 0 leave the centre alone in the mean.
    // With the Lin decay and a threshold of 60, a difference of 30 gives 0.5 + 255 * exp(-1), cut
    // to 94.
    if (threshold != 0) {
      const float exponent = static_cast<float>(-decay(d)) * (1.0f / threshold);
      weight = saturate<uint8_t>(truncate_to_int(0.5 + kFullWeight * std::exp(double{exponent})));
    }
    table[DenoiseTables::kCentre - d] = table[DenoiseTables::kCentre + d] = weight;
  }
}

// The step from a level's own pixel to the weighted mean, as the bits of a signed byte.
uint8_t correction_of(uint8_t own, uint32_t rounded_sum, uint32_t reciprocal) {
  const int16_t mean = static_cast<int16_t>(rounded_sum * reciprocal >> kReciprocalBits);
  return static_cast<uint8_t>(saturate<int8_t, int16_t>(mean - own));
}

// On entry `correction` holds the level's own pixels, and filtering replaces each by its step. A
// second pass over a column would take that step for a pixel, so a column must be written exactly
// once.
struct RowFilter {
  const uint8_t* above;
  const uint8_t* row;
  const uint8_t* below;
  uint8_t* correction;
  int width;
  const int32_t* reciprocals;

  // Any pixel: a column beyond the row's ends is left out.
  void filter_pixel(int x, const uint8_t* weights) const {
    const int centre = row[x];
    uint32_t total = kFullWeight, sum = kFullWeight * centre;
    const auto add = [&](int neighbour) {
      total += weights[neighbour - centre];
      sum += weights[neighbour - centre] * neighbour;
    };
    for (int i = std::max(x - 1, 0); i <= std::min(x + 1, width - 1); ++i) {
      add(above[i]);
      add(below[i]);
      if (i != x) add(row[i]);
    }
    correction[x] = correction_of(correction[x], sum + total / 2, reciprocals[total]);
  }

  // The total weights and the rounded sums of a vector of pixels that have all eight neighbours.
  void weigh_vector(int x, const uint8_t* weights, uint16_t* __restrict totals,
                    uint32_t* __restrict sums) const {
    const std::array neighbours = {above + x - 1, above + x,     above + x + 1, row + x - 1,
                                   row + x + 1,   below + x - 1, below + x,     below + x + 1};
    const ByteLanes d;
    const ByteVector centre = hn::LoadU(d, row + x);
    ByteVectors<neighbours.size()> distances;
    for (size_t n = 0; n < neighbours.size(); ++n) {
      // The weight tables are symmetric, so the distance without its sign finds the same weight
      // and fits a byte.
      distances[n] = absolute_difference(hn::LoadU(d, neighbours[n]), centre);
    }
    const auto found = look_up(weights, distances);
    uint8_t weight[neighbours.size()][kByteLanes];
    for (size_t n = 0; n < neighbours.size(); ++n) hn::StoreU(found[n], d, weight[n]);

    for (int i = 0; i < kByteLanes; ++i) {
      uint16_t total = kFullWeight;
      uint32_t sum = static_cast<uint16_t>(kFullWeight * row[x + i]);
      for (size_t n = 0; n < neighbours.size(); ++n) {
        total += weight[n][i];
        sum += static_cast<uint16_t>(weight[n][i] * neighbours[n][i]);
      }
      totals[i] = total;
      sums[i] = sum + total / 2;
    }
  }

  // From a vector to kMaxRun of such pixels. The scalar look-up has a loop of its own, so that no
  // value passes straight between vector and scalar code, which stalls both.
  void filter_run(int x, int count, const uint8_t* weights) const {
    uint16_t totals[kMaxRun];
    uint32_t sums[kMaxRun], scales[kMaxRun];
    for (int next = 0; next < count; next += kByteLanes) {
      // The last vector moves back to end at `count`: with 16 lanes and a count of 40 they would
      // start at 0, 16 and 24. The overlap only recomputes totals and sums, as `correction` is
      // left alone until the last loop. A count below kByteLanes would start before the run.
      const int i = std::min(next, count - kByteLanes);
      weigh_vector(x + i, weights, totals + i, sums + i);
    }
#pragma GCC unroll 4
    for (int i = 0; i < count; ++i) scales[i] = reciprocals[totals[i]];
    uint8_t* __restrict out = correction + x;
    for (int i = 0; i < count; ++i) out[i] = correction_of(out[i], sums[i], scales[i]);
  }

  void filter(int begin, int end, const uint8_t* weights) const {
    for (int x = begin; x < end;) {
      // Column 0 and the last column lack a neighbour and stay out of the runs; what is too short
      // for a vector goes pixel by pixel.
      const int count = std::min(std::min(end, width - 1) - x, kMaxRun);
      if (x > 0 && count >= kByteLanes) {
        filter_run(x, count, weights);
        x += count;
      } else {
        filter_pixel(x++, weights);
      }
    }
  }
};

}  // namespace

void vktWeightTableSq(uint8_t* table, float threshold) {
  fill_weights(table, threshold, [](int d) { return (d / 2 + 1) * d; });
}

void vktWeightTableLin(uint8_t* table, float threshold) {
  fill_weights(table, threshold, [](int d) { return 2 * d; });
}

void DenoiseTables::fill(float luma_threshold, float chroma_threshold) {
  for (int i = 0; i < std::ssize(reciprocals); ++i) {
    reciprocals[i] = (1 << kReciprocalBits) / std::max(i, 1);
  }
  vktWeightTableSq(luma_sq.data(), luma_threshold);
  vktWeightTableSq(chroma_sq.data(), chroma_threshold);
  vktWeightTableLin(luma_lin.data(), std::max(kLeastLinThreshold, luma_threshold));
  vktWeightTableLin(chroma_lin.data(), std::max(kLeastLinThreshold, chroma_threshold));
}

void vktPyramidDenoiseRow(const uint8_t* above, const uint8_t* row, const uint8_t* below,
                          uint8_t* correction, int width, int left, int right, const uint8_t* inner,
                          const uint8_t* outer, const int32_t* reciprocals) {
  const RowFilter filter{above, row, below, correction, width, reciprocals};
  // The clamps cut the row into three ranges without gap or overlap, so that no pixel is filtered
  // twice. A width of 10 with left -3 and right 20 gives column 0 to `outer` and columns 1 to 9 to
  // `inner`.
  left = std::min(std::max(left, 1), width);
  right = std::clamp(right, left, width);
  filter.filter(0, left, outer);
  filter.filter(left, right, inner);
  filter.filter(right, width, outer);
}

void vktPyramidDenoiseLevel(const uint8_t* src, int width, int height, int pitch, int top,
                            int bottom, int left, int right, uint8_t* correction,
                            int correction_pitch, const uint8_t* sq, const uint8_t* lin,
                            const int32_t* reciprocals) {
  const Plane<const uint8_t> input{src, width, height, pitch};
  const Plane<uint8_t> output{correction, width, height, correction_pitch};
  for (int y = 0; y < height; ++y) {
    const bool inside = y >= std::max(top, 1) && y < std::min(bottom, height - 1);
    // Above the first row and below the last, the edge row stands in for the missing one, whereas
    // missing columns are left out of the mean.
    vktPyramidDenoiseRow(input.clamped_row(y - 1), input.row(y), input.clamped_row(y + 1),
                         output.row(y), width, left, std::min(right, width - 1), inside ? sq : lin,
                         lin, reciprocals);
  }
}

int vktPyramidDenoiseBlock(void* memory, uint8_t* block, int width, int rows, int pitch, int top,
                           int bottom, int left, int right, int y0, int y1, int levels,
                           uint8_t* scratch, void* pyramid, int pyramid_size, const uint8_t* sq,
                           const uint8_t* lin, const int32_t* reciprocals) {
  _tag_IMGPYRAMID* coarsest =
      vktCreateGaussPyramid(memory, block, width, rows, pitch, levels, pyramid, pyramid_size);
  if (!coarsest) return kOutOfMemory;

  // Once a level is filtered, its pixels are corrections for the next finer one.
  Plane<uint8_t> filtered;
  const auto corrections = [&] { return reinterpret_cast<const int8_t*>(filtered.data); };
  const _tag_IMGPYRAMID* level = coarsest;
  for (int k = levels; k >= 1; --k, level = level->finer) {
    const Plane<uint8_t> own = plane_of(*level);
    if (level == coarsest) {
      copy_plane(own, Plane<uint8_t>{scratch, own.width, own.height, own.pitch});
    } else {
      // The sum goes to the scratch so that the level keeps its own pixels, from which the filter
      // measures the step. That step thus includes the correction of the coarser levels.
      vktExpandBlock2(own.data, scratch, own.width, own.height, own.pitch, 0, own.width, 0,
                      own.height, corrections(), filtered.pitch, 0, 0);
    }
    // This rounds up where the right and bottom round down, so the rectangle shrinks inwards: at k
    // = 2 a top of 9 becomes 3 and a bottom of 30 becomes 7. In 64 bits even the smallest int can
    // be negated.
    const auto scaled_up = [k](int64_t value) { return static_cast<int>(-(-value >> k)); };
    vktPyramidDenoiseLevel(scratch, own.width, own.height, own.pitch, scaled_up(top), bottom >> k,
                           scaled_up(left), right >> k, own.data, own.pitch, sq, lin, reciprocals);
    filtered = own;
  }
  vktExpandBlock2(block, block, width, rows, pitch, 0, width, y0, y1, corrections(), filtered.pitch,
                  0, 0);

  // By now `filtered` is level 1, whose header starts the buffer. If that is not the caller's, it
  // was allocated for this call and has to be freed.
  if (filtered.data - sizeof(_tag_IMGPYRAMID) != pyramid) vktDestroyPyramid(memory, coarsest);
  return kOk;
}
