// Asking for memory ahead of its use.
#pragma once

#include <cstdint>

#include "platform/arithmetic.h"
#include "platform/image.h"

namespace velmora {

// For a walk that the processor cannot foresee, as through a narrow window of a large image. A
// call that is not inlined would be dropped, since it has no effect.
[[gnu::always_inline]] inline void prefetch(Plane<const uint8_t> window) {
  constexpr int kCacheLine = 64;
  if (window.empty()) return;
  for (int y = 0; y < window.height; ++y) {
    for (int x = 0; x < window.width; x += kCacheLine) __builtin_prefetch(window.row(y) + x);
    __builtin_prefetch(window.row(y) + window.width - 1);
  }
}

// Asks for the element `distance` after `data`, which need not exist.
template <class T>
[[gnu::always_inline]] inline void prefetch_ahead(const T* data, std::ptrdiff_t distance) {
  const uintptr_t address = reinterpret_cast<uintptr_t>(data) + distance * sizeof(T);
  // NOLINTNEXTLINE(performance-no-int-to-ptr): pointer arithmetic may not leave its array
  __builtin_prefetch(reinterpret_cast<const T*>(address));
}

// Spreads the prefetch of a window over the steps of the work that comes before its own.
class Lookahead {
 public:
  Lookahead(Plane<const uint8_t> window, int steps)
      : window_(window), share_(divide_up(window.height, std::max(steps, 1))) {}

  [[gnu::always_inline]] void step() {
    const int end = std::min(next_ + share_, window_.height);
    if (next_ < end) prefetch(window_.rows(next_, end));
    next_ = end;
  }

 private:
  Plane<const uint8_t> window_;
  int share_;
  int next_ = 0;
};

// As copy_plane, where the source or the destination is such a window.
inline void copy_window(Plane<const uint8_t> source, Plane<uint8_t> destination) {
  constexpr int kRowsAhead = 8;
  for (int y = 0; y < source.height; ++y) {
    if (const int ahead = y + kRowsAhead; ahead < source.height) {
      prefetch(source.rows(ahead, ahead + 1));
      prefetch(destination.rows(ahead, ahead + 1));
    }
    copy_plane(source.rows(y, y + 1), destination.rows(y, y + 1));
  }
}

// The same for the planes from `first_plane` on, of two images of one size and format.
inline void copy_window(const Image& source, const Image& destination, int first_plane = 0) {
  const Planes from(source), to(destination);
  for (int i = first_plane; i < to.count(); ++i) copy_window(from[i], to[i]);
}

}  // namespace velmora
