/*
 * Computes local variances from two sets of sliding accumulators, one of the samples and one of
 * their squares, kept back to back in the caller's work array. slide_window drives both sets in
 * step, adding or exchanging the same rows in each. Every output row then combines them in
 * integers as (area * sum of squares - sum * sum) / area squared.
 */
#include "filter/box/local_variance.h"

#include "filter/box/box_filter.h"
#include "filter/box/box_window.h"

using namespace velmora;

namespace {

// At radius 90 the squared area is 32761 * 32761 = 1073283121, just under 2^30, so the reciprocal
// is still 1; a larger radius would make it 0, and every variance with it.
constexpr int kReciprocalBits = 30;

}  // namespace

void Img_Local_Var_C1(const uint8_t* src, uint8_t* dst, int width, int height, int src_pitch,
                      int dst_pitch, int32_t* work, int radius) {
  const Plane<const uint8_t> input{src, width, height, src_pitch};
  const Plane<uint8_t> output{dst, width, height, dst_pitch};
  if (input.empty() || radius < 0) return;

  const int64_t length = accumulator_length(width, radius);
  int32_t* sums = work;
  int32_t* squares = work + length;
  std::fill_n(work, 2 * length, 0);
  const int reciprocal = (1 << kReciprocalBits) / window_area(radius) / window_area(radius);

  slide_window(
      input, {0, height}, radius,
      [&](const uint8_t* row) {
        box_filter_8u_add_row(sums, row, width, radius);
        local_var_add_row_sq(squares, row, width, radius);
      },
      [&](const uint8_t* entering, const uint8_t* leaving) {
        box_filter_8u_slide_row(sums, entering, leaving, width, radius);
        local_var_slide_row_sq(squares, entering, leaving, width, radius);
      },
      [&](int y) {
        local_var_output_row(output.row(y), sums, squares, width, radius, reciprocal);
      });
}

void local_var_add_row_sq(int32_t* accumulators, const uint8_t* row, int width, int radius) {
  add_prefix_sums(accumulators, width, radius, [=](int x) { return row[x] * row[x]; });
}

void local_var_slide_row_sq(int32_t* accumulators, const uint8_t* entering, const uint8_t* leaving,
                            int width, int radius) {
  // Prefix sums are linear, so one pass over the differences does the work of an add and a
  // subtract; negative values wrap and cancel out.
  add_prefix_sums(accumulators, width, radius,
                  [=](int x) { return entering[x] * entering[x] - leaving[x] * leaving[x]; });
}

void local_var_output_row(uint8_t* __restrict out, const int32_t* __restrict sums,
                          const int32_t* __restrict squares, int width, int radius,
                          int reciprocal) {
  const uint64_t area = window_area(radius);
  for (int x = 0; x < width; ++x) {
    const uint64_t sum = static_cast<uint32_t>(window_sum(sums, x, radius));
    const uint64_t sum_of_squares = static_cast<uint32_t>(window_sum(squares, x, radius));
    // One pixel of 30 among eight zeros gives 9 * 900 - 30 * 30 = 7200, which over 81 is 88.9 and
    // is stored as 88.
    const uint32_t variance = (area * sum_of_squares - sum * sum) * reciprocal >> kReciprocalBits;
    out[x] = std::min(variance, 255u);
  }
}
