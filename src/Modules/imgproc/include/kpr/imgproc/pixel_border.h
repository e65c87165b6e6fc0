// The borders that a filter serves when it has no constant to put outside the image.
#pragma once

#include "kpr/core/border.h"
#include "kpr/core/check.h"

namespace velmora {

// Whether the code names a pixel for every position. Any other is reported.
inline bool check_pixel_border(int border, const Site& site) {
  const bool served = border == ivx::BORDER_REPLICATE || border == ivx::BORDER_REFLECT ||
                      border == ivx::BORDER_WRAP || border == ivx::BORDER_REFLECT_101;
  if (!served) report(ivx::StsBadArg, "The border type is not served", site);
  return served;
}

}  // namespace velmora
