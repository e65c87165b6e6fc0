// The geometric models of the warps: row-major matrices that map a destination pixel to its source
// position. Whole coordinates are pixel centres.
#pragma once

#include <array>

namespace velmora {

// The warp types.
inline constexpr int kAffineWarp = 1;      // 2 x 3
inline constexpr int kHomographyWarp = 2;  // 3 x 3

// How a homography is followed across a patch.
inline constexpr int kInterpolatedCorners = 1;
inline constexpr int kFrozenDivisor = 2;

// The values in one model.
constexpr int model_size(int warp_type) { return warp_type == kAffineWarp ? 6 : 9; }

// A patch taken as a pure scale and shift: its first pixel's source position, and the steps.
struct PatchGrid {
  float x;
  float y;
  float step_x;
  float step_y;
};

inline PatchGrid affine_grid(const float* m, float x, float y) {
  return {m[0] * x + m[1] * y + m[2], m[3] * x + m[4] * y + m[5], m[0], m[4]};
}

inline float divisor_at(const float* m, float x, float y) { return m[6] * x + m[7] * y + m[8]; }

inline PatchGrid homography_grid(const float* m, float x, float y) {
  const float w = 1 / divisor_at(m, x, y);
  const PatchGrid grid = affine_grid(m, x, y);
  return {w * grid.x, w * grid.y, w * grid.step_x, w * grid.step_y};
}

// The affine model that a homography becomes with its divisor held at (x, y).
inline std::array<float, 6> frozen_at(const float* m, float x, float y) {
  const float w = divisor_at(m, x, y);
  return {m[0] / w, m[1] / w, m[2] / w, m[3] / w, m[4] / w, m[5] / w};
}

}  // namespace velmora
