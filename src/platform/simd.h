// Highway, for the kernels that the compiler does not vectorise by itself. The build names one
// instruction set (NEON or AVX2), so there is no dispatch at run time.
#pragma once

#include <hwy/highway.h>

namespace velmora {

namespace hn = hwy::HWY_NAMESPACE;

}  // namespace velmora
