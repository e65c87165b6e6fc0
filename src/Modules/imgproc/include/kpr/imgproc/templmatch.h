// One score for how alike two images are.
#pragma once

#include "kpr/core/types.h"

namespace ivx {

// The sum of squared differences or of products; normed, it is divided by the root of the product
// of the two images' sums of squares, and is 0 where either is 0.
enum TemplateMatchMethod { TM_SQDIFF, TM_SQDIFF_NORMED, TM_CCORR, TM_CCORR_NORMED };

// Over all samples of two images of one size and type; 0 after a report. Signed samples of 8 and 16
// bits are measured by their bit patterns, as unsigned ones.
VELMORA_API double crossCorr(InArr img1, InArr img2, int method);

// The same without checks, for samples T. With Sum = int (unsigned char, char, unsigned short) the
// sums are exact, in 64 bits; with Sum = double (int, float, double) they are doubles.
template <class T, class Sum>
VELMORA_API double crossCorr_(const Mat& img1, const Mat& img2, int method);

}  // namespace ivx
