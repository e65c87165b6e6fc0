// Colour histograms of 2048 bins, for following a region by its colours.
//
// A histogram is a 1 x 2048 matrix of 32S: a cube of 16 x 8 x 16 cells, in which the pixel (c0, c1,
// c2) falls into bin (c0 >> 4) * 128 + (c1 >> 5) * 16 + (c2 >> 4). Normalised, its bins add up to
// 32768 but for their rounding. Images are 8UC3 and masks 8UC1 of the image's size. Types and sizes
// are the caller's to get right: they are not checked.
#pragma once

#include "kpr/core/types.h"

namespace ivx {

// Counts the pixels, or those under the non-zero bytes of a mask that is not empty; then smooths,
// then normalises, as asked.
VELMORA_API void calcCompactHist(const Mat& image, Mat& hist, const Mat& mask, bool smooth,
                                 bool normalize);

// Serves any continuous 32S matrix. One whose sum is 0 becomes all zeros.
VELMORA_API void normalizeCompactHistogram(Mat& hist);

// Filters with 1 2 1 along each axis of the cube. Fractions are dropped, so the sum may shrink.
VELMORA_API void smoothCompactHistogram(Mat& hist);

// The Bhattacharyya coefficient of two normalised histograms: 1 when alike, 0 when disjoint.
VELMORA_API double compareCompactHist(const Mat& hist1, const Mat& hist2);
VELMORA_API double compareKernelHistogram(const Mat& hist1, const Mat& hist2);

// Makes dst 8UC1, and gives each 2 x 2 block 255 * F / (F + B), where F and B are the sums of the
// two histograms at its four pixels. An odd last row or column is 0.
VELMORA_API void calcBackProjectFB(const Mat& foreground, const Mat& background, const Mat& image,
                                   Mat& dst);

// Makes `weights` 32S of twice the half sizes, and fills it with the Epanechnikov profile
// 4 * (halfHeight * halfWidth - d^2), or 0 if that is less, at the distance d from its centre.
VELMORA_API void calcKernelWeights(int halfHeight, int halfWidth, Mat& weights);

// The normalised histogram of the part of rc that is in the image, in which each pixel counts by
// its 32S weight at its place in rc, or without weights by the profile above. A patch that is not
// square with an even side is reported and served. One outside the image is logged and gives zeros.
VELMORA_API void calcKernelHistogram(const Mat& image, const Rect& rc, Mat& hist, InArr weights,
                                     bool smooth);

}  // namespace ivx
