// The steps of an ORB descriptor: comparisons between pixels of a blurred grey image.
#pragma once

#include "kpr/core/types.h"

namespace velmora {

inline constexpr int kDescriptorBytes = 32;

}  // namespace velmora

namespace ivx {

// Blurs a view in place with the taps 2, 7, 14, 18, 14, 7, 2. Its parent must reach 3 pixels
// beyond it on every side.
VELMORA_API void blur7x7(Mat& image);

// Describes each key point into its row of `descriptors`, of dsize bytes. With a mask of one byte a
// point, the rows of the points at 0 are zeros.
VELMORA_API void get_desc(const Mat& image, const KeyPointList& keypoints, Mat& descriptors,
                          const vector<Point>& pattern, int dsize, int WTA_K, InArr mask);

// One descriptor of dsize bytes, each from 16 pattern points (12 for a WTA_K of 3), turned by the
// point's angle. Zeros for a point outside the image, or whose pattern leaves the image's parent.
VELMORA_API void get_orb(const KeyPoint& keypoint, const Mat& image, const Point* pattern,
                         uchar* descriptor, int dsize, int WTA_K);

// The same without rotation, from the pattern as byte offsets in the image.
VELMORA_API void get_orb_no_rotate(const Point2f& point, const Mat& image, const int* offsets,
                                   uchar* descriptor, int dsize, int WTA_K);

}  // namespace ivx
