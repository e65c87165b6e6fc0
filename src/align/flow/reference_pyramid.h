// The reference's side of the tracker, computed once for a burst.
//
// For n points, entry level * n + i of each cache belongs to point i:
//   window    its window's intensities, 16-bit, in 32nds of a grey level
//   gradient  the pairs (Ix, Iy) of the same pixels
//   matrix    2 x 2 floats: the sums of Ix * Ix, Ix * Iy (twice) and Iy * Iy, times 2^-20
//   det       that matrix's determinant
//   minEig    its smaller eigenvalue, over the window's area
// An entry whose window lies beyond the level's border is not written.
#pragma once

#include "kpr/core/types.h"

// Fills the caches, whose matrices exist, for levels 0 .. maxLevel of an 8-bit image. The levels
// are made as by ivx::buildOpticalFlowPyramid, but however small, and last no longer than they are
// needed; those that `pyramid` holds are taken from there. Variant 2 cuts the windows with
// point_data_A_NS. Returns 2 for an empty image or caches that are too short, 4 without memory and
// 5 without an event.
VELMORA_API int buildOpticalFlowPyramid_keypoint_mat(
    void* memory, ivx::Mat& image, std::vector<ivx::Point2f>& points, int maxLevel,
    ivx::Size winSize, std::vector<ivx::Mat>& windowCache, std::vector<ivx::Mat>& gradientCache,
    std::vector<ivx::Mat>& matrixCache, float* det, float* minEig, std::vector<ivx::Mat>& pyramid,
    int variant, int pyrBorder, int derivBorder, bool tryReuseInputImage);

// Takes a Point_Data_Worker_Args.
VELMORA_API void* thread_point_data(void* job);

// Fills a point's three matrices from whole pixels, and leaves the sums exact and unscaled. The
// point is in the level's coordinates, and becomes its window's corner.
VELMORA_API void point_data_A_NS(ivx::Mat& window, ivx::Mat& gradient, ivx::Mat& matrix,
                                 ivx::Point2f& point, ivx::Mat& image, ivx::Mat& derivatives,
                                 ivx::Size win);
