// Strong corners that keep their distance from one another.
#pragma once

#include "kpr/core/types.h"

namespace ivx {

// Lists, strongest first and as n x 1 pairs (x, y), the local maxima of a grey image's corner
// response that exceed qualityLevel times the greatest, none nearer than minDistance to a stronger
// one. A maxCorners of 0 sets no limit. Without a corner the output is released.
VELMORA_API void goodFeaturesToTrack(InArr image, OutArr corners, int maxCorners,
                                     double qualityLevel, double minDistance, InArr mask = noArr(),
                                     bool useHarrisDetector = false, double k = 0.04);

}  // namespace ivx
