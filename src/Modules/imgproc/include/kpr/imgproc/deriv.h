// Both first derivatives of an 8-bit image in one pass.
//
// The output has the source's size and a pair of channels (dx, dy) for each of the source's. They
// are positive where the image grows to the right and downwards.
#pragma once

#include "kpr/core/border.h"
#include "kpr/core/types.h"
#include "kpr/imgproc/filter_engine.h"

namespace ivx {

// The Sobel kernels, with the source continued by reflect-101 whatever lies around a view. ddepth
// is 16S or 32F, or 8S for a quarter of the values, saturated.
VELMORA_API void Sobel3x3(InArr src, OutArr dst, int ddepth);

// The same for one ddepth: <uchar, signed char, 2>, <uchar, short, 0> or <uchar, float, 0>.
template <class Source, class Output, int kShift>
VELMORA_API void Sobel3x3_(const Mat& src, OutArr dst);

// Smooths with 1, 1/4, 6, 1/4, 1 and differentiates with -1, -1/2, 0, 1/2, 1; fractions round down.
// ddepth is 16S. A view sees its parent's pixels. The border replicates, reflects or wraps.
VELMORA_API void Sobel5x5(InArr src, OutArr dst, int ddepth, int borderType = BORDER_REFLECT_101);

// Its first pass, as <uchar, short>: a pair (smoothed, differentiated) for each sample.
template <class Source, class Sum>
class VELMORA_API Sobel5x5ColumnFilter : public ColumnFilter {
 public:
  Sobel5x5ColumnFilter() : ColumnFilter(5) {}
  void operator()(const uchar** rows, uchar* dst, int count) override;
};

// Its second pass, as <short, short, 0>: from those pairs to (dx, dy).
template <class Sum, class Output, int kShift>
class VELMORA_API Sobel5x5RowFilter : public RowFilter {
 public:
  Sobel5x5RowFilter() : RowFilter(5) {}
  void operator()(const uchar* src, uchar* dst, int width, int cn) override;
};

}  // namespace ivx
