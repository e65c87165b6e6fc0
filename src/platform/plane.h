// A view of a two-dimensional array. It owns nothing.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <type_traits>

#include <velmora/types.h>

#include "platform/arithmetic.h"

namespace velmora {

using Rect = __tag_rect;

constexpr int width_of(const Rect& rect) { return rect.right - rect.left; }
constexpr int height_of(const Rect& rect) { return rect.bottom - rect.top; }
constexpr bool is_empty(const Rect& rect) { return width_of(rect) <= 0 || height_of(rect) <= 0; }

template <class T>
struct Plane {
  T* data = nullptr;
  int width = 0;  // in elements: a row of interleaved pairs counts both of each pair
  int height = 0;
  int pitch = 0;  // in elements

  bool empty() const { return width <= 0 || height <= 0; }

  T* row(int y) const { return data + static_cast<std::ptrdiff_t>(y) * pitch; }

  // Row y, with the first and the last row repeated beyond the plane.
  T* clamped_row(int y) const { return row(std::clamp(y, 0, height - 1)); }

  // Row y, with the plane mirrored about its first and its last row.
  T* reflected_row(int y) const { return row(reflected(y, height)); }

  Plane crop(const Rect& rect) const {
    return {row(rect.top) + rect.left, width_of(rect), height_of(rect), pitch};
  }

  Plane rows(int begin, int end) const { return {row(begin), width, end - begin, pitch}; }

  operator Plane<const T>() const { return {data, width, height, pitch}; }
};

// Copies the source's rows, without their padding. The planes are the same one or do not overlap.
template <class T>
void copy_plane(std::type_identity_t<Plane<const T>> source, Plane<T> destination) {
  if (source.empty() || source.data == destination.data) return;
  for (int y = 0; y < source.height; ++y) {
    std::memcpy(destination.row(y), source.row(y), source.width * sizeof(T));
  }
}

template <class T>
void fill_plane(Plane<T> plane, std::type_identity_t<T> value) {
  for (int y = 0; y < plane.height; ++y) std::fill_n(plane.row(y), plane.width, value);
}

}  // namespace velmora
