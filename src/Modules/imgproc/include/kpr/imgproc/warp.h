// Warping an 8-bit one-channel matrix through an affine or a projective map.
//
// A pixel is interpolated when its top left sample lies inside the source. Any other takes the
// border value, one sample that the border mode names, or (transparent) stays as it is.
#pragma once

#include <algorithm>
#include <array>

#include "kpr/core/border.h"
#include "kpr/core/parallel.h"
#include "kpr/core/types.h"
#include "kpr/imgproc/resize.h"

namespace ivx {

// Added to an interpolation: the matrix maps the destination to the source already.
inline constexpr int WARP_INVERSE_MAP = 16;

// M0 is 2 x 3, of floats or doubles. A dsize without area means the source's size, and dst may be
// src. It works in 16.16 fixed point and floors, on the calling thread. A bad source type or matrix
// is reported, and like an unknown interpolation leaves the destination created but unwritten. An
// unknown border mode is reported and counts as transparent.
VELMORA_API void warpAffine(InArr src, OutArr dst, InArr M0, Size dsize, int flags = INTER_LINEAR,
                            int borderMode = BORDER_CONSTANT, const Scalar& borderValue = Scalar());

// The same for a 3 x 3 matrix, which always maps the source to the destination, with 11-bit weights
// and on the parallel loop. Nearest rounds; any other interpolation is linear. A point at infinity
// is outside. What comes from the source is written as at least 1, so that 0 can mark the border.
VELMORA_API void warpPerspective(const Mat& src, Mat& dst, const Mat& M0, Size dsize,
                                 int flags = INTER_LINEAR, int borderMode = BORDER_CONSTANT,
                                 const Scalar& borderValue = Scalar());

// What the two loop bodies hold. M has kValues floats, and maps the destination to the source.
template <int kValues>
class VELMORA_API WarpRows : public ParallelLoopBody {
 public:
  WarpRows(const Mat& src, Mat& dst, const float* M, int interpolation, int borderMode,
           const Scalar& borderValue)
      : src_(src),
        dst_(dst),
        interpolation_(interpolation),
        border_mode_(borderMode),
        border_value_(&borderValue) {
    std::copy_n(M, kValues, m_.begin());
  }

 protected:
  const Mat& src_;
  Mat& dst_;
  std::array<float, kValues> m_;
  int interpolation_;
  int border_mode_;
  const Scalar* border_value_;
};

// These make a range of destination rows.
class VELMORA_API warpAffineInvoker : public WarpRows<6> {
 public:
  using WarpRows::WarpRows;
  void operator()(const Range& range) const override;
};

class VELMORA_API warpPerspectiveInvoker : public WarpRows<9> {
 public:
  using WarpRows::WarpRows;
  void operator()(const Range& range) const override;
};

}  // namespace ivx
