// A threshold against the local mean.
#pragma once

#include "kpr/core/types.h"

namespace ivx {

enum ThresholdType { THRESH_BINARY, THRESH_BINARY_INV };

// With d = pixel - the truncated mean of the blockSize x blockSize window around it, dst is
// maxValue where d > ceil(delta) (THRESH_BINARY) or d <= -floor(delta) (THRESH_BINARY_INV), and 0
// elsewhere, also where the window leaves the image. src is 8UC1, and may be dst; of any other type
// it is reported and taken as rows of bytes. blockSize is odd and above 1.
VELMORA_API void adaptiveThreshold(InArr src, OutArr dst, int blockSize, double maxValue, int type,
                                   double delta);

}  // namespace ivx
