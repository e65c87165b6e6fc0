// The exponential in fixed point.
#pragma once

#include <velmora/types.h>

namespace ivx {

// e^x, both in Q15, interpolated from tables. 0 for a positive x, and from -11 down.
VELMORA_API unsigned fixedExp(int x);

}  // namespace ivx
