// Mean shift: moves a window to the centre of the weights under it.
#pragma once

#include "kpr/core/types.h"

namespace ivx {

// propImage has one channel of 8U, 16U, 16S, 32F or 64F; any other is reported and moves nothing.
// The window is clipped to the image, and one that misses it starts from the image's centre. The
// search ends when the window has no mass or stays put, at a step below the criteria's epsilon
// (default 1), or after their count (default 100). Returns the steps after which it went on.
VELMORA_API int meanShift(InArr propImage, Rect& window, TermCriteria criteria);

// Each fills moments with m00, m10 and m01: the sums of the weights, and of the weights times their
// column and their row.
VELMORA_API void meanShiftMoments8u(const Mat& window, double* moments);
VELMORA_API void meanShiftMoments16u(const Mat& window, double* moments);
VELMORA_API void meanShiftMoments16s(const Mat& window, double* moments);
VELMORA_API void meanShiftMoments32f(const Mat& window, double* moments);
VELMORA_API void meanShiftMoments64f(const Mat& window, double* moments);

}  // namespace ivx
