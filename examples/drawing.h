// Drawing and sampling RGB pictures.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#include "picture_file.h"

using velmora::tools::Picture;
using Colour = std::array<float, 3>;

inline uint8_t to_byte(float value) {
  // Adding a half makes the cast round to the nearest: 99.6 becomes 100. Clamping comes before the
  // cast, since a float outside the range of a byte has no defined conversion.
  return static_cast<uint8_t>(std::clamp(value + 0.5f, 0.0f, 255.0f));
}

template <class ColourAt>
Picture draw(int width, int height, ColourAt colour_at) {
  Picture picture(width, height, 3);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      std::ranges::transform(colour_at(x, y), &picture.at(x, y), to_byte);
    }
  }
  return picture;
}

// The colour at any position, by Catmull-Rom interpolation; the edges repeat.
inline Colour sample(const Picture& picture, float x, float y) {
  // The weight is 1 at distance 0 and 0 at 1 and 2, so whole positions return the pixel itself.
  // Halfway, the four weights are -0.0625, 0.5625, 0.5625 and -0.0625. The negative ones can push
  // a colour outside 0..255, which to_byte() later clamps.
  const auto weight = [](float distance) {
    const float d = std::abs(distance);
    return d < 1 ? (1.5f * d - 2.5f) * d * d + 1 : ((2.5f - 0.5f * d) * d - 4) * d + 2;
  };
  const int left = static_cast<int>(std::floor(x)) - 1, top = static_cast<int>(std::floor(y)) - 1;
  Colour colour{};
  for (int row = top; row < top + 4; ++row) {
    for (int column = left; column < left + 4; ++column) {
      const uint8_t* rgb = &picture.at(std::clamp(column, 0, picture.width - 1),
                                       std::clamp(row, 0, picture.height - 1));
      for (int i = 0; i < 3; ++i) colour[i] += weight(x - column) * weight(y - row) * rgb[i];
    }
  }
  return colour;
}
