// One pass of morphology on an image of one channel, in place if need be.
#pragma once

#include "kpr/core/types.h"

namespace ivx {

// On 32-bit integers and floats, the maximum or minimum of the 3 x 3 pixels that exist. On an 8-bit
// mask, 255 spreads to its four neighbours at 0, or 0 to those at 255; a 2 ends as the value that
// spreads, and other values stay. Any other type, and `iterations` other than 1, are reported.
VELMORA_API void dilate(const Mat& src, Mat& dst, int iterations = 1);
VELMORA_API void erode(const Mat& src, Mat& dst, int iterations = 1);

}  // namespace ivx
