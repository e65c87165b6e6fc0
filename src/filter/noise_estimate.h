// Measuring a plane's noise by brightness: the mean squared difference between the plane and its
// box blur, where the blur is flat.
#pragma once

#include <velmora/types.h>

namespace velmora {

// The last rows of an integral image, whose sums wrap. It starts with all elements 0.
struct IntegralRing {
  static constexpr int kRows = 9;

  int32_t* rows;  // kRows rows of `width` elements
  int width;
  int newest = 0;

  // The row appended `age` rows before the newest.
  int32_t* row(int age) const { return rows + (newest + kRows - age) % kRows * width; }
};

}  // namespace velmora

// Writes the noise of `bins` brightness bins, 0 for one with fewer than 1000 samples, and returns
// their mean weighted by samples. Bins are 256 / bins levels wide but at least 1, and the last also
// takes the levels left over. `blurred` receives the 7 x 7 blur, or with `wide_blur` the 11 x 11
// one. Any failure gives 0 throughout.
VELMORA_API float noise_estimate(const uint8_t* src, int width, int height, int src_pitch,
                                 float* noise, int bins, uint8_t* blurred, int blurred_pitch,
                                 int wide_blur);

// The same for an image's luma, where bins without a figure take the overall one. Returns 0, or
// with nothing written 2 for a null pointer, an empty image or no bins, 4 without memory, and 5
// without an event.
VELMORA_C_API int noiseEstBin(void* memory, const __tag_NOPX_OFFSCREEN* image, float* overall,
                              float* noise, int bins, int wide_blur);

// Append a row to the integral of the pixels, or of their squares. `scratch` holds a row.
VELMORA_API void noise_integral_add_row(const uint8_t* row, int32_t* scratch,
                                        velmora::IntegralRing* ring);
VELMORA_API void noise_integral_add_row_sq(const uint8_t* row, int32_t* scratch,
                                           velmora::IntegralRing* ring);
