/*
 * Repeats the outermost pixels of an inner rectangle outward to the image's edges, plane by plane.
 * The rectangle must not be empty, since its last row and column are read as sources.
 */
#include "fusion/edge_fill.h"

#include <algorithm>
#include <cstring>

namespace velmora {
namespace {

// `inside` is in bytes.
template <int kChannels>
void replicate_around(Plane<uint8_t> plane, const Rect& inside) {
  for (int y = inside.top; y < inside.bottom; ++y) {
    uint8_t* row = plane.row(y);
    const auto repeat = [&](int from, int begin, int end) {
      uint8_t pixel[kChannels];
      std::memcpy(pixel, row + from, kChannels);
      for (int x = begin; x + kChannels <= end; x += kChannels) {
        std::memcpy(row + x, pixel, kChannels);
      }
    };
    // The sides come first, so that the rows copied whole below already have their ends filled and
    // the corners take the rectangle's corner pixels.
    repeat(inside.left, 0, inside.left);
    repeat(inside.right - kChannels, inside.right, plane.width);
  }
  for (int y = 0; y < plane.height; ++y) {
    const int nearest = std::clamp(y, inside.top, inside.bottom - 1);
    if (nearest != y) std::memcpy(plane.row(y), plane.row(nearest), plane.width);
  }
}

}  // namespace

void replicate_edges(const Image& image, const Rect& inside) {
  const Planes planes(image);
  replicate_around<1>(planes[0], inside);

  const int channels = planes.layout().chroma_channels, row_step = planes.layout().chroma_row_step;
  // Halving before multiplying keeps interleaved pairs whole: a left of 16 becomes byte 16, or 8
  // in a separate plane. Even bounds lose nothing here.
  const Rect chroma{inside.left / 2 * channels, inside.top / row_step, inside.right / 2 * channels,
                    inside.bottom / row_step};
  for (int i = 1; i < planes.count(); ++i) {
    (channels == 1 ? replicate_around<1> : replicate_around<2>)(planes[i], chroma);
  }
}

}  // namespace velmora
