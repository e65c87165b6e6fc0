/*
 * Renders a procedural scene by computing a colour at the real position that each sample maps to,
 * with no stored picture to resample. render_scene sends sample positions through the homography
 * to colour_at, which blends at most one hashed tile over a slowly varying grey. channels_of turns
 * the pixel layouts into an offset and a step, so one pair of loops fills them. Tiles and noise
 * depend only on position and seed, so frames rendered under different motions agree.
 */
#include "support/scene.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "support/random.h"

namespace velmora::test {
namespace {

constexpr double kCellSize = 40;  // one tile stands in each cell
constexpr double kEdgeWidth = 2;
constexpr double kGrainSize = 3;

using Colour = std::array<double, 3>;  // Y, U, V

double smoothstep(double t) {
  t = std::clamp(t, 0.0, 1.0);
  return t * t * (3 - 2 * t);
}

uint32_t hash_cell(double column, double row, uint32_t seed) {
  // The casts go through int because converting a negative double straight to an unsigned type is
  // undefined; a negative cell then wraps predictably.
  return scramble(static_cast<int>(column) * 0x9E3779B1u + static_cast<int>(row) * 0x85EBCA77u +
                  seed);
}

// Smooth noise in -1..1 with one random value at each whole position.
double value_noise(double x, double y, uint32_t seed) {
  const double column = std::floor(x), row = std::floor(y);
  // The smoothed fractions have zero slope at whole positions, so no creases show where two noise
  // cells meet.
  const double s = smoothstep(x - column), t = smoothstep(y - row);
  const auto at = [&](int dx, int dy) {
    return (hash_cell(column + dx, row + dy, seed) & 255) / 127.5 - 1;
  };
  return (at(0, 0) * (1 - s) + at(1, 0) * s) * (1 - t) + (at(0, 1) * (1 - s) + at(1, 1) * s) * t;
}

Colour colour_at(Position position, uint32_t seed) {
  Colour colour{128 + 30 * value_noise(position.x / 300, position.y / 300, seed), 128, 128};

  const double column = std::floor(position.x / kCellSize);
  const double row = std::floor(position.y / kCellSize);
  const uint32_t shape = hash_cell(column, row, seed + 1);
  const auto nibble = [&](int index) { return (shape >> (4 * index) & 15) / 15.0; };

  // The centre lies 16 to 24 units into the cell. With half sides of at most 11, a soft edge of 1
  // beyond and a tilt of at most 0.4, a tile reaches less than 15 units from its centre. It
  // therefore stays in its cell, and looking up one cell is enough.
  const double x = position.x - (column + 0.4 + 0.2 * nibble(0)) * kCellSize;
  const double y = position.y - (row + 0.4 + 0.2 * nibble(1)) * kCellSize;
  const double tilt = 0.8 * nibble(2) - 0.4;
  const double inside = std::min(6 + 5 * nibble(3) - std::abs(x + tilt * y),
                                 6 + 5 * nibble(4) - std::abs(y - tilt * x));
  // Cover climbs from 0 to 1 over two units across the edge: it is 0 at one unit outside, 0.5 on
  // the edge and 1 at one unit inside.
  const double cover = smoothstep(inside / kEdgeWidth + 0.5);
  if (cover == 0) return colour;

  const uint32_t paint = scramble(shape);
  Colour tile{40.0 + (paint & 255) * 0.7, 80.0 + (paint >> 8 & 255) * 0.375,
              80.0 + (paint >> 16 & 255) * 0.375};
  if (nibble(5) > 0.5) {
    tile[0] += 25 * value_noise(position.x / kGrainSize, position.y / kGrainSize, seed + 2);
  }
  for (int i = 0; i < 3; ++i) colour[i] += cover * (tile[i] - colour[i]);
  return colour;
}

// Rounds by truncation and does not clamp. The scene's luma stays within 15 to 243.5 and its
// chroma within 80 to 176, so new colours must keep to the byte range too.
uint8_t to_byte(double value) { return static_cast<uint8_t>(value + 0.5); }

// Where the samples of Y, U or V lie.
struct Channel {
  Plane<uint8_t> plane;
  int offset;
  int step;

  uint8_t& at(int x, int y) const { return plane.row(y)[offset + x * step]; }
};

std::array<Channel, 3> channels_of(const Image& image) {
  const Planes planes(image);
  if (planes.layout().pixel_bytes == 2) {
    const int luma = image.format == VELMORA_FORMAT_YUYV ? 0 : 1;
    // For YUYV this puts Y at bytes 0 and 2, U at 1 and V at 3 of each four; otherwise Y is at 1
    // and 3, U at 0 and V at 2.
    return {{{planes[0], luma, 2}, {planes[0], 1 - luma, 4}, {planes[0], 3 - luma, 4}}};
  }
  if (planes.count() == 2) return {{{planes[0], 0, 1}, {planes[1], 0, 2}, {planes[1], 1, 2}}};
  return {{{planes[0], 0, 1}, {planes[1], 0, 1}, {planes[2], 0, 1}}};
}

}  // namespace

Homography Homography::shift(double dx, double dy) { return {{1, 0, dx, 0, 1, dy, 0, 0, 1}}; }

Homography Homography::shake(double dx, double dy, double degrees, Position centre) {
  // The rational form of a rotation needs no libm, whose last bits differ between platforms.
  const double t = degrees * std::numbers::pi / 360;
  const double c = (1 - t * t) / (1 + t * t), s = 2 * t / (1 + t * t);
  // Chosen so that the centre itself lands on centre + (dx, dy).
  const double x = centre.x - c * centre.x + s * centre.y + dx;
  const double y = centre.y - s * centre.x - c * centre.y + dy;
  return {{c, -s, x, s, c, y, 0, 0, 1}};
}

Homography Homography::zoom(const Rect& window, int width, int height) {
  const double sx = static_cast<double>(width_of(window)) / width;
  const double sy = static_cast<double>(height_of(window)) / height;
  return {{sx, 0, 1.0 * window.left, 0, sy, 1.0 * window.top, 0, 0, 1}};
}

Homography Homography::from_floats(const float* model) {
  Homography result;
  std::copy_n(model, 9, result.m.begin());
  return result;
}

Position Homography::operator()(Position p) const {
  const double w = m[6] * p.x + m[7] * p.y + m[8];
  return {(m[0] * p.x + m[1] * p.y + m[2]) / w, (m[3] * p.x + m[4] * p.y + m[5]) / w};
}

Homography Homography::inverse() const {
  const auto at = [&](int row, int column) { return m[row % 3 * 3 + column % 3]; };
  const auto cofactor = [&](int r, int c) {
    return at(r + 1, c + 1) * at(r + 2, c + 2) - at(r + 1, c + 2) * at(r + 2, c + 1);
  };
  Homography result;
  // Dividing by the last cofactor instead of the determinant changes only the overall scale, which
  // a homography ignores, and makes the last element 1. The cyclic indices already carry the
  // cofactors' signs. The upper left 2 x 2 part must be invertible.
  for (int i = 0; i < 9; ++i) result.m[i] = cofactor(i % 3, i / 3) / cofactor(2, 2);
  return result;
}

std::array<float, 9> Homography::to_floats() const {
  std::array<float, 9> model;
  std::copy(m.begin(), m.end(), model.begin());
  return model;
}

void render_scene(const Image& image, const Homography& to_scene, uint32_t seed) {
  const auto [luma, u, v] = channels_of(image);
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      luma.at(x, y) = to_byte(colour_at(to_scene({1.0 * x, 1.0 * y}), seed)[0]);
    }
  }
  // A chroma sample lies at the centre of the pixels that share it.
  const int row_step = u.plane.height == image.height ? 1 : 2;
  for (int y = 0; y < u.plane.height; ++y) {
    for (int x = 0; x < image.width / 2; ++x) {
      // Sample (3, 1) is taken at (6.5, 2.5) when chroma has half the rows, and at (6.5, 1) when
      // it has all of them.
      const Colour colour = colour_at(to_scene({2 * x + 0.5, (y + 0.5) * row_step - 0.5}), seed);
      u.at(x, y) = to_byte(colour[1]);
      v.at(x, y) = to_byte(colour[2]);
    }
  }
}

}  // namespace velmora::test
