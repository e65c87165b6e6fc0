// Measures of a list of points.
//
// The points are continuous 32F: a vector of Point2f, an N x 1 matrix of two channels or an N x 2
// one. Anything else is reported, and as much of it as exists is read as floats.
#pragma once

#include "kpr/core/types.h"

namespace ivx {

// The floor of the least coordinates, and the ceiling of the extents: a single point has no width.
VELMORA_API Rect boundingRect(InArr points);

// The signed area of the closed polygon, convex or not. With `positive` it is above 0 for points
// that turn from the x axis toward the y axis; without, it has the other sign.
VELMORA_API double convexPolyArea(InArr points, bool positive);

}  // namespace ivx
