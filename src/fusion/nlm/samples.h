// The samples of a 4:2:0 image, addressed alike in its planar and its two-plane form.
#pragma once

#include <cstdint>

#include "platform/image.h"
#include "platform/simd.h"

namespace velmora::nlm {

// Blocks are handled in runs of this many, so that what is kept about a run fits on the stack.
inline constexpr int kRun = 64;

// Calls step(first, count) for the runs of a row of blocks.
template <class Step>
HWY_INLINE void for_each_run(int blocks, Step step) {
  for (int first = 0; first < blocks; first += kRun) step(first, std::min(kRun, blocks - first));
}

// All positions are in luma pixels.
class Samples {
 public:
  explicit Samples(const Image& image) : image_(image) {}

  bool planar() const { return image_.format == VELMORA_FORMAT_I420; }

  // From one U (or V) sample to the next in its row.
  int chroma_step() const { return planar() ? 1 : 2; }

  uint8_t* luma(int x, int y) const { return row(0, y) + x; }
  uint8_t* u(int x, int y) const { return row(1, y >> 1) + (x >> 1) * chroma_step(); }
  uint8_t* v(int x, int y) const { return planar() ? row(2, y >> 1) + (x >> 1) : u(x, y) + 1; }

 private:
  uint8_t* row(int plane, int y) const {
    return image_.plane[plane] + static_cast<std::ptrdiff_t>(y) * image_.pitch[plane];
  }

  const Image& image_;
};

}  // namespace velmora::nlm
