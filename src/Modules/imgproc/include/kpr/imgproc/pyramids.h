// Halves an 8-bit image with the 5 x 5 Gaussian of taps 1 4 6 4 1.
//
// Destination pixel (x, y) is centred on source pixel (2x, 2y), and rounded once. A view does not
// see its parent's pixels. A destination that is not about half the size is reported, and served.
#pragma once

#include "kpr/core/border.h"
#include "kpr/core/parallel.h"
#include "kpr/core/types.h"

namespace ivx {

// Creates dst at dstSize or, where that is 0 x 0, at half the size rounded up. One channel is
// served under reflect-101 only: any other border leaves dst unwritten, without a report. Several
// channels are served under a border that replicates, reflects or wraps.
VELMORA_API void pyrDown(InArr src, OutArr dst, const Size& dstSize = Size(),
                         int borderType = BORDER_REFLECT_101);

// The one-channel path into an existing destination: in up to four stripes, and on this thread.
VELMORA_API void pyrDown8UC1_par(const Mat& src, Mat& dst, int borderType);
VELMORA_API void pyrDown8UC1_(const Mat& src, Mat& dst, int borderType);

// Writes a range of the destination's rows.
class VELMORA_API pyrDown8UC1_tInvoker : public ParallelLoopBody {
 public:
  pyrDown8UC1_tInvoker(const Mat& src, Mat& dst, int borderType)
      : src_(src), dst_(dst), border_(borderType) {}
  void operator()(const Range& rows) const override;

 private:
  const Mat& src_;
  Mat& dst_;
  int border_;
};

}  // namespace ivx
