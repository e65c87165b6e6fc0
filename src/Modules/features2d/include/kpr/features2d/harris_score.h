// The Harris corner score of key points.
#pragma once

#include "kpr/core/types.h"

namespace velmora {

// What the detector and the grid selection rank corners with.
inline constexpr int kHarrisBlockSize = 7;
inline constexpr float kHarrisK = 0.04f;

}  // namespace velmora

namespace ivx {

// Sets each response to the score of the blockSize x blockSize pixels around the point, or to 0
// where these and their neighbours leave the grey image (for a view, its parent).
VELMORA_API void calHarrisScore(const Mat& img, KeyPointList& keypoints, int blockSize,
                                float harris_k);

}  // namespace ivx
