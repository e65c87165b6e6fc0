// The 3 x 3 Sobel derivatives of one pixel.
#pragma once

#include <cstdint>

namespace velmora {

struct SobelSums {
  int x;
  int y;
};

// Not normalised. The arguments point at the pixel's column in the three rows.
inline SobelSums sobel_at(const uint8_t* above, const uint8_t* row, const uint8_t* below) {
  const int falling = below[1] - above[-1];
  const int rising = above[1] - below[-1];
  return {2 * (row[1] - row[-1]) + falling + rising, 2 * (below[0] - above[0]) + falling - rising};
}

}  // namespace velmora
