// Thinning a list of key points, in place. Sorts put the greatest response first and are stable.
#pragma once

#include "kpr/core/types.h"

namespace ivx {

// The remove filters round positions half away from zero, and keep the order of what remains.
struct VELMORA_API KeyPointsFilter {
  // Keeps the points on non-zero pixels of an 8-bit mask. An empty mask keeps all.
  static void removeByPixelsMask(KeyPointList& keypoints, const Mat& mask);

  // Keeps the points from borderSize to the image's size less borderSize, both included.
  static void removeByImageBorder(KeyPointList& keypoints, Size imageSize, int borderSize);

  // Keeps the points whose size is neither below minSize nor above maxSize.
  static void removeByKeypointSize(KeyPointList& keypoints, float minSize, float maxSize);

  // Cuts a list of more than n points to its n strongest, sorted. Any other list, as with a
  // negative n, is sorted only if sortAll is set.
  static void retainBest(KeyPointList& keypoints, int n, bool sortAll = false);
};

// Drops the points that a neighbour within window / 2 pixels in x and y outdoes, comparing
// truncated responses; ties go to the earlier point. Of the image only the size is used, and
// points beyond its rows are kept.
VELMORA_API void local_non_maximal_suppression(KeyPointList& keypoints, const Mat& image,
                                               int window);

// Spreads about `total` points over grid x grid cells of the image: each cell's strongest first,
// then the best of the others. With scoreType 0 weak points do not count for their cell, and those
// of crowded cells compete by their Harris score. Points outside the image are dropped.
VELMORA_API void keypoint_region_select(KeyPointList& keypoints, const Mat& image, int grid,
                                        int total, int scoreType);

}  // namespace ivx
