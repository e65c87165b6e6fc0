// Highway, for the kernels that the compiler does not vectorise by itself. The build names one
// instruction set (NEON or AVX2), so there is no dispatch at run time.
#pragma once

#include <hwy/highway.h>

namespace velmora {

namespace hn = hwy::HWY_NAMESPACE;

// A vector of narrower values, in the lanes of D.
template <class D, class T>
HWY_INLINE hn::Vec<D> load_widened(D d, const T* values) {
  return hn::PromoteTo(d, hn::LoadU(hn::Rebind<T, D>(), values));
}

// Of unsigned lanes.
template <class V>
HWY_INLINE V absolute_difference(V a, V b) {
  return hn::Max(a, b) - hn::Min(a, b);
}

}  // namespace velmora
