// How sharp a frame is: the gradient energy of the luma at its centre.
//
// With the noise mode kLowNoise a score is the sum of all gradients. At high noise, which would
// drown that, it is half the sum of the strongest 5 % of them.
#pragma once

#include <cstdint>

#include "platform/image.h"

// Writes scores[i] for first <= i < end. Mode 1 measures a window of at most 640 x 480 at full
// resolution. Any other measures one of at most 2560 x 1920 at 4:1, in `scratch`, which holds
// sharpness_scratch_size(*frames[0]) bytes. Returns 0.
VELMORA_API int vktImage_variance_compuate(__tag_NOPX_OFFSCREEN** frames, uint8_t* scratch,
                                           int* scores, int first, int end, int mode,
                                           int noise_mode);

// The score of the window's 4:1 reduction, which is left in `scratch`.
VELMORA_API int CalcImageVariance(__tag_NOPX_OFFSCREEN* frame, uint8_t* scratch, int reduced_width,
                                  int reduced_height, int frame_pitch, int reduced_pitch,
                                  __tag_rect window, int noise_mode);

// The score of the width x height pixels at the window's corner, measured on four threads.
VELMORA_API int CalcImageVariance_Org(__tag_NOPX_OFFSCREEN* frame, int width, int height,
                                      int frame_pitch, __tag_rect window, int noise_mode);

// Adds the gradients g of a window's rows [first_row, end_row) to *total, and counts them in bin
// g / 2 of a histogram of 256, if one is given. Pixels lie `step` bytes apart.
VELMORA_API void CalcImageVariance_Org_Region(const uint8_t* luma, int step, int width, int pitch,
                                              int first_row, int end_row, int* histogram,
                                              int* total);

VELMORA_API void* thread_img_variance(void* job);

namespace velmora {

inline constexpr int kFullResolutionMode = 1;

int sharpness_scratch_size(const Image& frame);

}  // namespace velmora
