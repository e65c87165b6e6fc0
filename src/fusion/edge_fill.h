// Continuing a part of a block out to the block's edges.
#pragma once

#include "platform/image.h"

namespace velmora {

// Fills every plane of the image around `inside` with the nearest pixel of that. The rectangle is
// not empty, and keeps chroma samples whole.
void replicate_edges(const Image& image, const Rect& inside);

}  // namespace velmora
