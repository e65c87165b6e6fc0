// Prefetching near an image's edge.
#pragma once

#include <algorithm>

#include "kpr/core/types.h"
#include "platform/prefetch.h"

namespace velmora {

// Asks for the part of a rectangle that lies inside the image.
[[gnu::always_inline]] inline void prefetch_inside(Plane<const uint8_t> image, ivx::Rect rect) {
  const Rect part{std::max(rect.x, 0), std::max(rect.y, 0), std::min(rect.br().x, image.width),
                  std::min(rect.br().y, image.height)};
  if (!is_empty(part)) prefetch(image.crop(part));
}

}  // namespace velmora
