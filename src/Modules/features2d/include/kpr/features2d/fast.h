// The FAST corner detector: 9 contiguous pixels of a circle of 16, all brighter or all darker.
#pragma once

#include <array>

#include "kpr/core/parallel.h"
#include "kpr/core/types.h"
#include "kpr/imgproc/mask.h"

namespace velmora {

inline constexpr Site kFastMaskSite{
    "void ivx::FastKeys::detect(const ivx::Mat&, ivx::KeyPointList&, const ivx::Mat&) const",
    "src/Modules/features2d/include/kpr/features2d/features2d", 117};

// Byte offsets from a pixel to its circle. The last 9 repeat the first, so that no arc wraps.
using FastCircle = std::array<int, 25>;

}  // namespace velmora

namespace ivx {

struct VELMORA_API FastKeys {
  int threshold = 20;  // clamped to 0..255
  bool nonmaxSuppression = true;

  // Replaces the list with the corners at which the mask, if any, is not 0, in raster order. Their
  // response is the corner score, or 0 without suppression. A colour image is turned grey; a mask
  // that does not fit is reported and ignored.
  void detect(const Mat& image, KeyPointList& keypoints, const Mat& mask = Mat()) const {
    harris_detect(image, keypoints, velmora::usable_mask(image, mask, velmora::kFastMaskSite));
  }

  // The detector behind detect(). It computes no Harris measure.
  void harris_detect(const Mat& image, KeyPointList& keypoints, const Mat& mask) const;
};

// Finds the corners of a stripe of a grey image: for each i of the range, which lies within
// 4 .. rows - 3, those of row i - 1 go into lists[i].
class VELMORA_API fast_tInvoker : public ParallelLoopBody {
 public:
  fast_tInvoker(int threshold, bool suppress, const Mat& image, const Mat& mask,
                const velmora::FastCircle& circle, vector<KeyPointList>& lists)
      : threshold_(threshold),
        suppress_(suppress),
        image_(image),
        mask_(mask),
        circle_(circle),
        lists_(lists) {}

  void operator()(const Range& range) const override;

 private:
  int threshold_;
  bool suppress_;
  const Mat& image_;
  const Mat& mask_;
  const velmora::FastCircle& circle_;
  vector<KeyPointList>& lists_;
};

// The largest threshold at which the pixel is a corner, negative if there is none. `circle` holds
// the offsets of a FastCircle; `threshold` does not enter the result.
VELMORA_API int fast_corner_score(const uchar* centre, const int* circle, int threshold);

}  // namespace ivx
