// The checks of a host's descriptors, which all come before any pixel is touched.
#pragma once

#include <velmora/enhancement.h>

#include "context/context.h"

namespace velmora {

// 2 for images that are malformed or do not match, 3 for ones that are too large, else 0.
[[nodiscard]] int validate_images(const Context& context, const _tag_VKT_INPUTINFO& input,
                                  const Image& output);

}  // namespace velmora
