// Two ways for a vector kernel to cover a row of any length without a step beyond it.
#pragma once

#include <algorithm>

#include "platform/simd.h"

namespace velmora {

// Calls vector(x) for runs of kStep that cover a row, the last overlapping the one before. A row
// shorter than one run gets scalar(x) for every x instead.
template <int kStep, class Vector, class Scalar>
HWY_INLINE void cover_row(int length, Vector vector, Scalar scalar) {
  if (length < kStep) {
    for (int x = 0; x < length; ++x) scalar(x);
    return;
  }
  for (int x = 0; x < length; x += kStep) vector(std::min(x, length - kStep));
}

// The same for a kernel that is written once: step(tag, x) gets D's tag, or else one of one lane.
template <class D, class Step>
HWY_INLINE void cover_row(D d, int length, Step step) {
  const hn::CappedTag<hn::TFromD<D>, 1> single;
  cover_row<hn::MaxLanes(D())>(
      length, [&](int x) { step(d, x); }, [&](int x) { step(single, x); });
}

// For a kernel that works in place: calls step(tag, x) with ever narrower vectors, so that every
// element is met once.
template <class T, class Step>
HWY_INLINE void partition_row(int length, Step step) {
  int x = 0;
  const auto advance = [&](auto d) {
    constexpr int kLanes = hn::MaxLanes(decltype(d)());
    for (; x + kLanes <= length; x += kLanes) step(d, x);
  };
  advance(hn::ScalableTag<T>());
  advance(hn::CappedTag<T, 4>());
  advance(hn::CappedTag<T, 1>());
}

}  // namespace velmora
