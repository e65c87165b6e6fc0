/*
 * Halves and doubles planes with the Daubechies-2 low-pass filter in fixed point. The analysis
 * entry points hand their planes to analyse_plane with the taps below. The synthesis ones pair a
 * vertical kernel, which turns three coarse rows into sums for an even and an odd fine row, with a
 * horizontal one that turns those sums into bytes. The synthesis reports failure as a pointer that
 * holds the error code, and success as null.
 */
#include "fusion/wavelet/db2.h"

#include "fusion/wavelet/analysis.h"
#include "fusion/wavelet/synthesis.h"

using namespace velmora;
using namespace velmora::wavelet;

namespace {

// The sum is 1024, so a flat area of 100 stays 100 after both passes and the shift by 20. Output m
// reads samples 2m - 1 to 2m + 2. Seen from the fine side, sample 2m meets taps 3 and 1 of outputs
// m - 1 and m, and sample 2m + 1 meets taps 2 and 0 of m and m + 1. Each pair adds up to 512, so
// even and odd samples get the same weight.
constexpr Taps<4> kTaps = {350, 605, 162, -93};

// The exact transpose of the analysis.
constexpr Phases kPhases = {{kTaps[3], kTaps[1], 0}, {0, kTaps[2], kTaps[0]}};

void* synthesise(const RowKernels& kernels, Plane<const uint8_t> coarse, Plane<uint8_t> fine,
                 uint8_t bias, int* scratch, int scratch_bytes) {
  // Widths are in pixels here, and the channel count scales the total to bytes. One channel from
  // 32 to 64 pixels needs 8 * 34 + 32 = 304.
  if (scratch_bytes < kernels.channels * (8 * (int64_t{fine.width} / 2 + 2) + coarse.width)) {
    // The pointer is an error code in disguise: compare it with null, never dereference it.
    return reinterpret_cast<void*>(intptr_t{kOutOfMemory});  // NOLINT(performance-no-int-to-ptr)
  }
  synthesise_plane(kernels, coarse, fine, bias, scratch);
  return nullptr;
}

}  // namespace

int get_memsize_dwt_idwt_db2(int width) {
  // The largest of four needs, computed in 64 bits and cut to the range of int. A width of 64
  // gives 288, 528, 272 and 544, so 544.
  const int64_t full = width, half = width >> 1;
  return saturate<int>(std::max(
      {8 * half + 32, 4 * half + 6 * full + 16, 4 * full + 16, 2 * full + 12 * half + 32}));
}

int down_conv2_db2(uint8_t* src, uint8_t* dst, int src_width, int src_height, int src_pitch,
                   int dst_width, int dst_height, int dst_pitch, int* /*scratch*/,
                   int scratch_bytes) {
  return analyse_plane<1>(kTaps, {src, src_width, src_height, src_pitch},
                          {dst, dst_width, dst_height, dst_pitch}, scratch_bytes);
}

int down_conv2_C2_db2(uint8_t* src, uint8_t* dst, int src_width, int src_height, int src_pitch,
                      int dst_width, int dst_height, int dst_pitch, int* /*scratch*/,
                      int scratch_bytes) {
  return analyse_plane<2>(kTaps, {src, src_width, src_height, src_pitch},
                          {dst, dst_width, dst_height, dst_pitch}, scratch_bytes);
}

int img_dwt_down_sample_db2(Image* src, Image* dst, int* scratch, int scratch_bytes) {
  return analyse_image(*src, *dst, down_conv2_db2, down_conv2_C2_db2, scratch, scratch_bytes);
}

void* up_conv2_db2(uint8_t* fine, uint8_t* coarse, int fine_width, int fine_height, int fine_pitch,
                   int coarse_width, int coarse_height, int coarse_pitch, uint8_t bias,
                   int* scratch, int scratch_bytes) {
  return synthesise({1, y_upconv_db2, x_upconv_db2},
                    {coarse, coarse_width, coarse_height, coarse_pitch},
                    {fine, fine_width, fine_height, fine_pitch}, bias, scratch, scratch_bytes);
}

void* up_conv2_C2_db2(uint8_t* fine, uint8_t* coarse, int fine_width, int fine_height,
                      int fine_pitch, int coarse_width, int coarse_height, int coarse_pitch,
                      uint8_t bias, int* scratch, int scratch_bytes) {
  return synthesise({2, y_upconv_db2_c2, x_upconv_db2_c2},
                    {coarse, coarse_width, coarse_height, coarse_pitch},
                    {fine, fine_width, fine_height, fine_pitch}, bias, scratch, scratch_bytes);
}

// The destination comes first here, unlike in img_dwt_down_sample_db2, so the two images are
// swapped for synthesise_image.
void* img_idwt_db2(Image* fine, Image* coarse, uint8_t bias, int* scratch, int scratch_bytes) {
  return synthesise_image(*coarse, *fine, up_conv2_db2, up_conv2_C2_db2, bias, scratch,
                          scratch_bytes);
}

void y_upconv_db2(const uint8_t* above, const uint8_t* row, const uint8_t* below, int32_t* even,
                  int32_t* odd, int coarse_width, uint8_t bias) {
  synthesise_columns<kPhases>(above, row, below, even, odd, coarse_width, bias);
}

void y_upconv_db2_c2(const uint8_t* above, const uint8_t* row, const uint8_t* below, int32_t* even,
                     int32_t* odd, int coarse_width, uint8_t bias) {
  // The vertical pass never mixes neighbours in a row, so two interleaved channels are simply a
  // row of twice the width.
  y_upconv_db2(above, row, below, even, odd, 2 * coarse_width, bias);
}

void x_upconv_db2(const int32_t* even, const int32_t* odd, uint8_t* upper, uint8_t* lower,
                  int fine_width, uint8_t bias) {
  synthesise_row<kPhases, 1>(even, upper, fine_width, bias);
  synthesise_row<kPhases, 1>(odd, lower, fine_width, bias);
}

void x_upconv_db2_c2(const int32_t* even, const int32_t* odd, uint8_t* upper, uint8_t* lower,
                     int fine_width, uint8_t bias) {
  // The horizontal pass does need its own version for two channels, as neighbouring samples of one
  // channel lie two apart.
  neon_x_up_conv_db2_C2(even, upper, fine_width, bias);
  neon_x_up_conv_db2_C2(odd, lower, fine_width, bias);
}

void neon_x_up_conv_db2_C2(const int32_t* sums, uint8_t* out, int fine_width, uint8_t bias) {
  synthesise_row<kPhases, 2>(sums, out, fine_width, bias);
}
