/*
 * Binds the shared analysis and synthesis to one set of six taps, for one channel and for two
 * interleaved ones. The plane routines wrap their pointers and sizes into planes, and the image
 * routines pass those same plane routines on as callbacks. Synthesis first checks the scratch,
 * then turns three coarse rows at a time into two rows of 32-bit sums, and those into two fine
 * rows.
 */
#include "fusion/wavelet/db3.h"

#include "fusion/wavelet/analysis.h"
#include "fusion/wavelet/synthesis.h"

using namespace velmora;
using namespace velmora::wavelet;

namespace {

constexpr Taps<6> kTaps = {241, 584, 331, -97, -61, 26};
// Each phase lists its taps from the last to the first, for the coarse samples m - 1, m and m + 1.
// The gains are -61 + 331 + 241 = 511 and 26 - 97 + 584 = 513, and must sum to 1024 for a flat
// plane to keep its level.
constexpr Phases kPhases = {{kTaps[4], kTaps[2], kTaps[0]}, {kTaps[5], kTaps[3], kTaps[1]}};

template <int kChannels>
void vertical_step(const uint8_t* above, const uint8_t* row, const uint8_t* below, int32_t* even,
                   int32_t* odd, int width, uint8_t fill) {
  // This step mixes no neighbours within a row, so interleaved channels simply count as more
  // samples. With a fill of 0, a column of 100s gives 51100 in `even` and 51300 in `odd`.
  synthesise_columns<kPhases>(above, row, below, even, odd, kChannels * width, fill);
}

template <int kChannels>
void horizontal_step(const int32_t* even, const int32_t* odd, uint8_t* upper, uint8_t* lower,
                     int width, uint8_t fill) {
  synthesise_row<kPhases, kChannels>(even, upper, width, fill);
  synthesise_row<kPhases, kChannels>(odd, lower, width, fill);
}

int synthesise(const RowKernels& kernels, Plane<const uint8_t> coarse, Plane<uint8_t> fine,
               uint8_t fill, int* scratch, int scratch_bytes) {
  // The 64-bit term keeps a large width from overflowing. One channel with 32 coarse and 64 fine
  // pixels needs 32 + 8 * 70 = 592 bytes here, of which the sums and the fill row occupy 8 * 34 +
  // 32 = 304.
  if (scratch_bytes < kernels.channels * (coarse.width + 8 * (int64_t{fine.width} + 6))) {
    return kOutOfMemory;
  }
  synthesise_plane(kernels, coarse, fine, fill, scratch);
  return kOk;
}

}  // namespace

// Width 64 gives 16 * 70 = 1120, and a width too large for the product gives the largest int.
int get_memsize_dwt_idwt_db3(int width) { return saturate<int>(16 * (int64_t{width} + 6)); }

int down_conv2_db3(uint8_t* src, uint8_t* dst, int src_width, int src_height, int src_pitch,
                   int dst_width, int dst_height, int dst_pitch, int* /*scratch*/,
                   int scratch_bytes) {
  return analyse_plane<1>(kTaps, {src, src_width, src_height, src_pitch},
                          {dst, dst_width, dst_height, dst_pitch}, scratch_bytes);
}

int down_conv2_C2_db3(uint8_t* src, uint8_t* dst, int src_width, int src_height, int src_pitch,
                      int dst_width, int dst_height, int dst_pitch, int* /*scratch*/,
                      int scratch_bytes) {
  return analyse_plane<2>(kTaps, {src, src_width, src_height, src_pitch},
                          {dst, dst_width, dst_height, dst_pitch}, scratch_bytes);
}

int img_dwt_down_sample_db3(Image* src, Image* dst, int* scratch, int scratch_bytes) {
  return analyse_image(*src, *dst, down_conv2_db3, down_conv2_C2_db3, scratch, scratch_bytes);
}

int up_conv2_db3(uint8_t* dst, uint8_t* src, int dst_width, int dst_height, int dst_pitch,
                 int src_width, int src_height, int src_pitch, uint8_t fill, int* scratch,
                 int scratch_bytes) {
  return synthesise({1, vertical_step<1>, horizontal_step<1>},
                    {src, src_width, src_height, src_pitch},
                    {dst, dst_width, dst_height, dst_pitch}, fill, scratch, scratch_bytes);
}

int up_conv2_C2_db3(uint8_t* dst, uint8_t* src, int dst_width, int dst_height, int dst_pitch,
                    int src_width, int src_height, int src_pitch, uint8_t fill, int* scratch,
                    int scratch_bytes) {
  return synthesise({2, vertical_step<2>, line_up_conv_db3_C2},
                    {src, src_width, src_height, src_pitch},
                    {dst, dst_width, dst_height, dst_pitch}, fill, scratch, scratch_bytes);
}

int img_idwt_db3(Image* src, Image* dst, uint8_t fill, int* scratch, int scratch_bytes) {
  return synthesise_image(*src, *dst, up_conv2_db3, up_conv2_C2_db3, fill, scratch, scratch_bytes);
}

void line_up_conv_db3_C2(const int32_t* even, const int32_t* odd, uint8_t* upper, uint8_t* lower,
                         int width, uint8_t fill) {
  horizontal_step<2>(even, odd, upper, lower, width, fill);
}
