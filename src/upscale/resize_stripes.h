// The upscaler's bilinear steps: the luma's finish, and all of the chroma.
#pragma once

#include "platform/band.h"
#include "platform/image.h"
#include "platform/result.h"
#include "warp/bilinear_resize.h"

// Thread entries: ImageResize_BL for the rows of a ResizeStripe, on plane 0 or on the chroma planes
// of a 4:2:0 source.
VELMORA_API void* Orvanth_LumaResizeStripe(void* stripe);
VELMORA_API void* Orvanth_ChromaResizeStripe(void* stripe);

namespace velmora {

struct ResizeStripe {
  int index;  // of the stripe, and of its line buffers
  _tag_BLPARAM* tables;
  const Image* source;
  const Image* destination;
  Band rows;  // of the destination plane
  int result = kOk;
};

[[nodiscard]] int resize_luma(void* memory, const Image& source, const Image& destination);

// Does nothing unless the source is 4:2:0. Given a factor, it enlarges by exactly that, whatever
// the destination's size.
[[nodiscard]] int resize_chroma(void* memory, const Image& source, const Image& destination,
                                std::optional<int> factor = std::nullopt);

}  // namespace velmora
