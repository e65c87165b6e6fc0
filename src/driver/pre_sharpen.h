// Sharpening the frames before they are fused, to make up for what the warps blur.
#pragma once

#include <span>

#include "context/context.h"

namespace velmora {

// Sharpens the luma of each frame's region in place, for a result that is `output_width` wide.
[[nodiscard]] int pre_sharpen(const Context& context, std::span<Image* const> frames,
                              const Rect& region, int output_width);

}  // namespace velmora
