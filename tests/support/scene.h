// A synthetic scene that is defined at every real position, so that a frame under any motion, and
// the ideal result of any zoom, can be rendered exactly. It is the same on every platform.
#pragma once

#include <array>
#include <cstdint>

#include "platform/image.h"

namespace velmora::test {

struct Position {
  double x = 0;
  double y = 0;
};

// A 3 x 3 row-major map between planes; the identity by default.
struct Homography {
  std::array<double, 9> m{1, 0, 0, 0, 1, 0, 0, 0, 1};

  static Homography shift(double dx, double dy);
  // A small rotation about `centre`, then a shift.
  static Homography shake(double dx, double dy, double degrees, Position centre);
  // From the pixels of a width x height image to the window that it shows, corner on corner.
  static Homography zoom(const Rect& window, int width, int height);
  static Homography from_floats(const float* model);

  Position operator()(Position position) const;
  Homography inverse() const;
  std::array<float, 9> to_floats() const;
};

// A gentle slope of grey, strewn with tilted, coloured tiles, some plain and some textured.
// Fills a grey, planar, two-plane or packed image: pixel p shows the scene at to_scene(p). A frame
// that has moved by the model M (reference to frame) is thus rendered with M.inverse().
void render_scene(const Image& image, const Homography& to_scene = {}, uint32_t seed = 1);

}  // namespace velmora::test
