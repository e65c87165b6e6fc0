// A frame of one value along the edges of a matrix.
#pragma once

#include "kpr/core/types.h"

namespace ivx {

// Sets that many rows and columns inside dst, or all of it where they meet. A negative bottom or
// left is as top, and a negative right as left. A negative top, and a width that is not below the
// matrix's size, are reported and served.
VELMORA_API void fillBorder(OutArr dst, int top, int bottom = -1, int left = -1, int right = -1,
                            const Scalar& value = Scalar());

}  // namespace ivx
