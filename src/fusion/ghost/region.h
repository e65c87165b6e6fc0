// The parts of a plane that the ghost detection confines itself to when a crop is active.
#pragma once

#include <algorithm>

#include "platform/arithmetic.h"
#include "platform/plane.h"

namespace velmora {

// The margin of the blurs and the warps.
inline constexpr int kGhostMargin = 32;

// What lies inside a plane of that size; empty, but still in the plane, when nothing does.
constexpr Rect clipped_to(const Rect& rect, int width, int height) {
  width = std::max(width, 0);
  height = std::max(height, 0);
  const int left = std::clamp(rect.left, 0, width), top = std::clamp(rect.top, 0, height);
  return {left, top, std::clamp(rect.right, left, width), std::clamp(rect.bottom, top, height)};
}

// The crop, moved outward by the margin and on to multiples of `step`, inside the plane.
constexpr Rect region_around(const Rect& crop, int margin, int step, int width, int height) {
  const Rect inside = clipped_to(crop, width, height);
  return clipped_to({round_down(inside.left, step) - margin, round_down(inside.top, step) - margin,
                     round_up(inside.right, step) + margin, round_up(inside.bottom, step) + margin},
                    width, height);
}

// The same for an optional crop: all of the plane without one.
constexpr Rect region_of(bool crop_active, const Rect* crop, int margin, int step, int width,
                         int height) {
  return crop_active && crop ? region_around(*crop, margin, step, width, height)
                             : Rect{0, 0, width, height};
}

// The crop itself, as far as it lies in the plane.
constexpr Rect region_of(bool crop_active, const Rect* crop, int width, int height) {
  return region_of(crop_active, crop, /*margin=*/0, /*step=*/1, width, height);
}

constexpr bool covers(const Rect& region, int width, int height) {
  return width_of(region) == width && height_of(region) == height;
}

constexpr bool encloses(const Rect& outer, const Rect& inner) {
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom;
}

// The pixels of a half-size plane that a rectangle touches.
constexpr Rect half_size(const Rect& rect) {
  return {rect.left >> 1, rect.top >> 1, (rect.right + 1) >> 1, (rect.bottom + 1) >> 1};
}

// The part of a frame that a mask holds in big-zoom mode, at full resolution.
constexpr Rect centre_window(int width, int height) {
  const int left = 2 * (width >> 3), top = 2 * (height >> 3);
  return {left, top, left + width / 2, top + height / 2};
}

// A rectangle of the frame, in the window's coordinates.
constexpr Rect seen_from(const Rect& window, const Rect& rect) {
  return {rect.left - window.left, rect.top - window.top, rect.right - window.left,
          rect.bottom - window.top};
}

// Whether big-zoom mode can serve the crop: the window holds the widest region of any step.
constexpr bool fits_centre_window(const Rect& crop, int width, int height) {
  return encloses(centre_window(width, height),
                  region_around(crop, kGhostMargin, /*step=*/4, width, height));
}

}  // namespace velmora
