// The two Gaussian reductions of the alignment: 2:1 with taps 1 2 1, and 4:1 with taps 1 4 6 4 1.
//
// Destination pixel (x, y) is centred on source pixel (2x, 2y) or (4x, 4y), and rounded once. The
// source is continued by reflect-101, whatever lies around a view.
#pragma once

#include "kpr/core/parallel.h"
#include "kpr/core/types.h"

namespace ivx {

// Halves an 8-bit image of one channel; any other type, or a border other than reflect-101, writes
// nothing. A destination that is not empty keeps its size. An empty one is created at dstSize, or,
// where that is 0 x 0, at half the source's size rounded up.
VELMORA_API void opt_pyrdown_gu3x3(InArr src, OutArr dst, const Size& dstSize, int borderType);

}  // namespace ivx

// The same at 4:1; an empty destination is created at a quarter of the size, rounded up.
VELMORA_API void opt_gaussian_down4(ivx::InArr src, ivx::OutArr dst);

// Run the bodies below over all rows of an existing destination.
VELMORA_API void opt_pyrDown8UC1_par(const ivx::Mat& src, ivx::Mat& dst, int borderType);
VELMORA_API void opt_gaus_pyrDown4_8UC1_par(const ivx::Mat& src, ivx::Mat& dst);

// Each writes a range of destination rows. Sizes that miss the ratio are reported, and served.
class VELMORA_API Opt_pyrDown8UC1_tInvoker : public ivx::ParallelLoopBody {
 public:
  Opt_pyrDown8UC1_tInvoker(const ivx::Mat& src, ivx::Mat& dst, int borderType)
      : src_(src), dst_(dst), border_(borderType) {}
  void operator()(const ivx::Range& rows) const override;

 private:
  const ivx::Mat& src_;
  ivx::Mat& dst_;
  int border_;
};

class VELMORA_API Opt_Gaus_pyrDown4_8UC1_tInvoker : public ivx::ParallelLoopBody {
 public:
  Opt_Gaus_pyrDown4_8UC1_tInvoker(const ivx::Mat& src, ivx::Mat& dst) : src_(src), dst_(dst) {}
  void operator()(const ivx::Range& rows) const override;

 private:
  const ivx::Mat& src_;
  ivx::Mat& dst_;
};
