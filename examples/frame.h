// What stands in for a camera and a screen in the example: RGB pictures, to and from NV21 frames.
#pragma once

#include <cstdint>
#include <vector>

#include <velmora/types.h>

#include "drawing.h"

// An NV21 image without row padding.
class Frame {
 public:
  Frame(int width, int height);
  explicit Frame(const Picture& picture);  // loses an odd last row or column

  __tag_NOPX_OFFSCREEN descriptor();
  Picture to_picture() const;

 private:
  int width_;
  int height_;
  std::vector<uint8_t> bytes_;
};
