// The rows around a band as they were, while it and its neighbours are filtered in place.
#pragma once

#include <cstdint>
#include <cstring>

#include "platform/band.h"
#include "platform/plane.h"

namespace velmora {

// Serves a window that goes down the band. Its store holds a ring of the radius + 1 rows that the
// window has yet to leave behind, and then the `radius` rows below the band.
class OriginalRows {
 public:
  static constexpr int store_rows(int radius) { return 2 * radius + 1; }

  OriginalRows(Plane<const uint8_t> image, Band band, int radius, uint8_t* store)
      : image_(image),
        store_{store, image.width, store_rows(radius), image.width},
        band_(band),
        radius_(radius),
        first_intact_(band.begin) {}

  // Every band's margins must be saved before any band is written.
  void save_margins() const {
    for (int i = 0; i < radius_ && !empty(); ++i) {
      save(band_.begin - 1 - i);
      save(band_.end + i);
    }
  }

  // Releases the band's next row, y, for writing, and returns its copy.
  const uint8_t* release(int y) {
    save(y);
    first_intact_ = y + 1;
    return slot(y);
  }

  bool empty() const { return image_.empty() || band_.empty(); }

  const uint8_t* clamped_row(int y) const {
    return y >= first_intact_ && y < band_.end ? image_.row(y) : slot(y);
  }

 private:
  uint8_t* slot(int y) const {
    const int ring = radius_ + 1;
    return store_.row(y < band_.end ? (y + ring) % ring : ring + y - band_.end);
  }

  void save(int y) const { std::memcpy(slot(y), image_.clamped_row(y), image_.width); }

  Plane<const uint8_t> image_;
  Plane<uint8_t> store_;
  Band band_;
  int radius_;
  int first_intact_;
};

}  // namespace velmora
