/*
 * Gives each keypoint the angle from its centre to the brightness centroid of a round patch.
 * calUmax tabulates how far each row of the disc reaches, and calAngle sums moments over those
 * rows and turns them into degrees. Both calOrientation forms build the table once and pass it on
 * with the same half patch, which the two steps must share.
 */
#include "kpr/features2d/orientation.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

#include "Modules/features2d/src/pixels.h"
#include "platform/prefetch.h"

using namespace velmora;

namespace ivx {
namespace {

constexpr Site kSite{"void ivx::calOrientation(const ivx::Mat&, ivx::KeyPointList&, int)",
                     "src/Modules/features2d/src/orb", 1};

// Spelled out, because OpenCV's fastAtan2 rounds differently from one build to another.
float direction_in_degrees(float x, float y) {
  // Meant for ratios from 0 to 1. The tiny addend turns 0 / 0 into 0, so a patch without a
  // direction gets angle 0.
  const auto arc_tangent = [](float opposite, float adjacent) {
    const float c = opposite / (adjacent + 2.220446e-16f);
    const float c2 = c * c;
    return (((-2.5397246f * c2 + 8.9140005f) * c2 - 18.667446f) * c2 + 57.283627f) * c;
  };
  const float ax = std::abs(x), ay = std::abs(y);
  // Dividing the smaller by the larger keeps the ratio within 1: x = 0, y = 5 gives 90 - 0.
  float angle = ax >= ay ? arc_tangent(ay, ax) : 90 - arc_tangent(ax, ay);
  if (x < 0) angle = 180 - angle;
  if (y < 0) angle = 360 - angle;
  // With a tiny negative y, 360 - angle can round to 360, which becomes 0.
  return angle < 360 ? angle : 0;
}

float centroid_angle(const Surroundings& image, Point centre, int half_patch, const int* umax) {
  // All rows are asked for at once, since the short loops below would wait for each in turn.
  for (int v = -half_patch; v <= half_patch; ++v) {
    prefetch({image.at(centre.x - half_patch, centre.y + v), 2 * half_patch + 1, 1});
  }
  int64_t moment_x = 0, moment_y = 0;
  for (int v = -half_patch; v <= half_patch; ++v) {
    const uint8_t* row = image.at(centre.x, centre.y + v);
    // calAngle checked only the square of half_patch, so a wider table entry must not reach past
    // it.
    const int reach = v == 0 ? half_patch : std::clamp(umax[std::abs(v)], 0, half_patch);
    int sum = 0;
    for (int u = -reach; u <= reach; ++u) {
      sum += row[u];
      moment_x += u * row[u];
    }
    moment_y += int64_t{v} * sum;
  }
  return direction_in_degrees(moment_x, moment_y);
}

}  // namespace

void calUmax(int half_patch, vector<int>& umax) {
  const int h = std::max(half_patch, 0);
  umax.clear();
  if (!reporting_exceptions(kSite, [&] { umax.resize(h + size_t{2}); }) || h == 0) return;

  const double diagonal = h * (std::numbers::sqrt2 / 2);
  for (int v = 0; v <= static_cast<int>(diagonal + 1); ++v) {
    umax[v] = sqrt32u(static_cast<int>(int64_t{h} * h - int64_t{v} * v));
  }
  // Beyond the diagonal the rows mirror the columns, so that the patch is the same on its side.
  for (int v = h, k = 0; v >= std::ceil(diagonal); --v) {
    while (k < h && umax[k] == umax[k + 1]) ++k;
    // Each run of equal reaches sets one row: for h = 5, row 3 reaches 4, so row 4 reaches 3.
    umax[v] = k++;
  }
}

void calAngle(const Mat& image, KeyPointList& keypoints, int half_patch, const vector<int>& umax) {
  const Surroundings pixels(image);
  // A table too short for the patch, such as an empty one, makes every angle 0.
  const bool has_patch = half_patch >= 0 && half_patch < std::ssize(umax);
  for (KeyPoint& point : keypoints) {
    const Point centre = nearest_pixel(point.pt);
    const bool measurable = has_patch && pixels.holds(centre.x, centre.y, half_patch, half_patch);
    point.angle = measurable ? centroid_angle(pixels, centre, half_patch, umax.data()) : 0;
  }
}

void calOrientation(const Mat& image, KeyPointList& keypoints, int patch_size) {
  vector<int> umax;
  calUmax(patch_size / 2, umax);
  calAngle(image, keypoints, patch_size / 2, umax);
}

void calOrientation(const vector<Mat>& images, vector<KeyPointList>& keypoints, int patch_size) {
  vector<int> umax;
  calUmax(patch_size / 2, umax);
  // Surplus images or lists stay untouched.
  for (size_t i = 0; i < std::min(images.size(), keypoints.size()); ++i) {
    calAngle(images[i], keypoints[i], patch_size / 2, umax);
  }
}

}  // namespace ivx
