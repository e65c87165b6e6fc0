// The orientation of key points: the direction of the intensity centroid of a circular patch.
#pragma once

#include "kpr/core/types.h"

namespace ivx {

// The half-widths of the rows 0 .. half_patch of the patch, and a closing 0.
VELMORA_API void calUmax(int half_patch, vector<int>& umax);

// Sets each angle, in degrees from 0 up to 360 with 90 pointing down; 0 where the patch leaves the
// grey image (for a view, its parent).
VELMORA_API void calAngle(const Mat& image, KeyPointList& keypoints, int half_patch,
                          const vector<int>& umax);

// Both steps, for one image or for each image with its list.
VELMORA_API void calOrientation(const Mat& image, KeyPointList& keypoints, int patch_size);
VELMORA_API void calOrientation(const vector<Mat>& images, vector<KeyPointList>& keypoints,
                                int patch_size);

}  // namespace ivx
