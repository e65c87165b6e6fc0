// Blurs whose rectangular window is cut off at the image's edges. Both work in place too. Means are
// truncated, through a truncated reciprocal: a constant 255 blurs to 254.
#pragma once

#include <velmora/types.h>

#include "platform/band.h"

namespace velmora {

// The format code of three interleaved channels. To these blurs, any other means one channel.
inline constexpr int kFormatThreeChannels = 0x201;

}  // namespace velmora

// Writes the mean of the window that reaches `left`, `top`, `right` and `bottom` pixels from each
// pixel. Returns 0, or with nothing written 2 for a null image, a negative extent or an axis with
// no extent, and 4 without memory.
VELMORA_C_API int ImageBoxBlur(void* memory, const uint8_t* src, int width, int height,
                               int src_pitch, int format, uint8_t* dst, int dst_pitch, int left,
                               int top, int right, int bottom);

// Approximates a Gaussian by three square box blurs of side `size`, made odd. A size below 2 or
// above the width copies the image. Returns 2 for a null image, else the first failure of a blur.
VELMORA_C_API int ImageGaussBlur_3BB(void* memory, const uint8_t* src, int width, int height,
                                     int src_pitch, int format, uint8_t* dst, int dst_pitch,
                                     int size);

// The lengths that a window of these extents takes along an axis: smallest .. largest + 1.
VELMORA_API velmora::Band ImageBoxBlur_WindowRange(int before, int after, int length);

// Add a row's inclusive prefix sums, channel by channel, to the accumulators, or with `add` 0
// subtract them. They return 1.
VELMORA_API int ImageBoxBlur_RowPass_C1(const uint8_t* row, int width, int32_t* accumulators,
                                        int add);
VELMORA_API int ImageBoxBlur_RowPass_C3(const uint8_t* row, int width, int32_t* accumulators,
                                        int add);

// Write one row. `reciprocals` holds 2^23 over the window's area for each of its widths in turn.
VELMORA_API void ImageBoxBlur_OutPass_C1(const int32_t* accumulators, uint8_t* out, int width,
                                         int left, int right, const int32_t* reciprocals);
VELMORA_API void ImageBoxBlur_OutPass_C3(const int32_t* accumulators, uint8_t* out, int width,
                                         int left, int right, const int32_t* reciprocals);
