// The 3 x 3 box sum and mean.
#pragma once

#include "kpr/core/border.h"
#include "kpr/core/types.h"

namespace ivx {

// Filters each channel from 8U to 8U or 16S, from 32S to 32S, or from 32F to 32F. Integer sums wrap
// and integer means truncate. Under a border that names no pixel, the outside counts as 0. In place
// each row takes the row above it already filtered, which the corner response relies on.
VELMORA_API void boxFilter3x3(const Mat& src, Mat& dst, int ddepth, bool normalize = true,
                              int borderType = BORDER_REFLECT_101);

}  // namespace ivx
