// The Hough transform for straight lines, x cos(a) + y sin(a) = r, in separate steps.
//
// BW is 8UC1, and a pixel of it is on unless it is 0. rho is the step of r in pixels, and theta
// that of a in degrees. theta_rg gives the angles in degrees, less half turns beyond the first; the
// whole range is 0 to 180.
#pragma once

#include "kpr/core/types.h"

namespace ivx {

using cv::Vec;

// Makes H the 32S votes: row n is the angle start + n * theta, and column k the distance
// (k - (H.cols - 1) / 2) * rho. After a failed check H has no rows.
VELMORA_API void Hough(InArr BW, OutArr H, double rho, double theta, Range theta_rg = Range::all());

// The strongest local maxima above `threshold` (-1: half the maximum), as (column, row), strongest
// first and equal ones in row order. Each hides those in a box around it, whose sides are
// NHoodSizeRatio times H's.
VELMORA_API void HoughPeaks(InArr H, vector<Point>& peaks, unsigned numpeaks, int threshold,
                            double NHoodSizeRatio);

// Both of the above: {r in pixels, a in radians} for each peak.
VELMORA_API void HoughLines(InArr BW, vector<Vec<double, 2>>& lines, unsigned numpeaks,
                            int threshold, double NHoodSizeRatio, double rho, double theta,
                            Range theta_rg = Range::all());

// Walks each peak's line over BW, and gives {first x, first y, last x, last y, 0, 0} for every run
// of more than minLength on pixels with gaps of at most maxGap. rho, theta and theta_rg are those
// that made H.
VELMORA_API void HoughLines(InArr BW, InArr H, const vector<Point>& peaks,
                            vector<Vec<double, 6>>& lines, double minLength, double maxGap,
                            double rho, double theta, Range theta_rg = Range::all());

}  // namespace ivx
