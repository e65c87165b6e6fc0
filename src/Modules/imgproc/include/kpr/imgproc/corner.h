// Corner responses in 32-bit integers, from 3 x 3 Sobel derivatives over a 3 x 3 window.
//
// The source is grey; any other is reported and gives zeros. The response is 0 where the mask, if
// any, is 0. A mask that does not fit is reported and ignored.
#pragma once

#include "kpr/core/border.h"
#include "kpr/core/types.h"

namespace ivx {

enum CornerOp { CORNER_EIGEN_PRODUCT = 0, CORNER_HARRIS = 1 };

// Either response, by `op`; k serves Harris alone.
VELMORA_API void cornerEigenValsVecs(const Mat& src, Mat& dst, const Mat& mask, int op, double k,
                                     int borderType);

// The product of the two eigenvalues of the covariance, despite the name.
VELMORA_API void cornerMinEigenVal(InArr src, OutArr dst, InArr mask,
                                   int borderType = BORDER_REFLECT_101);

// The determinant less k times the square of the trace, saturated.
VELMORA_API void cornerHarris(InArr src, OutArr dst, InArr mask, double k,
                              int borderType = BORDER_REFLECT_101);

}  // namespace ivx
