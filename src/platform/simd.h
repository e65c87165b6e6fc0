// Highway, for the kernels that the compiler does not vectorise by itself. The build names one
// instruction set (NEON or AVX2), so there is no dispatch at run time.
#pragma once

#include <cstddef>
#include <cstdint>

#include <hwy/cache_control.h>
#include <hwy/highway.h>

namespace velmora {

namespace hn = hwy::HWY_NAMESPACE;

// Asks the cache for the element `distance` after `data`, which need not exist. A function that
// does nothing else must be HWY_INLINE too, or GCC drops the call.
template <class T>
HWY_INLINE void prefetch(const T* data, std::ptrdiff_t distance) {
  const uintptr_t address = reinterpret_cast<uintptr_t>(data) + distance * sizeof(T);
  hwy::Prefetch(reinterpret_cast<const T*>(address));
}

}  // namespace velmora
