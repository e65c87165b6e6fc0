// Image pyramids for the tracker.
//
// Each level is half the one before, rounded up, and is a view with a border of one window around
// it, so that a window that starts outside the level needs no test of its bounds.
#pragma once

#include "kpr/core/types.h"

namespace ivx {

// Builds levels 0 .. maxLevel of an 8-bit image into a list of matrices, each followed by its
// Scharr derivatives if asked. It stops before a level that is no larger than the window. Level 0
// is the image itself when tryReuseInputImage is set and the image is a view with a window's room
// around it. Buffers of the list that fit are used again. Returns the last level built, or -1 after
// the report of a failure that left the pyramid unfinished.
VELMORA_API int buildOpticalFlowPyramid(InArr img, OutArr pyramid, Size winSize, int maxLevel,
                                        bool withDerivatives, int pyrBorder, int derivBorder,
                                        bool tryReuseInputImage);

}  // namespace ivx

// The same in place, from element 0 of `pyramid`, which is a copy of the list `img`. The list is
// never lengthened, and withDerivatives only leaves the odd elements alone.
VELMORA_API int myBuildOpticalFlowPyramid(ivx::InArr img, ivx::OutArr pyramid, ivx::Size winSize,
                                          int maxLevel, bool withDerivatives, int pyrBorder,
                                          int derivBorder, bool tryReuseInputImage);

namespace velmora {

// How a pyramid's levels, or its derivative images, are surrounded. What returns a bool returns
// false after a report, when memory ran out.
struct Margin {
  ivx::Size window;
  int border;

  // Makes `level` an unwritten view with a border, in the buffer that it has if that fits.
  [[nodiscard]] bool create(ivx::Mat& level, ivx::Size size, int type) const;
  // Writes the border of such a view from its interior.
  void fill(const ivx::Mat& level) const;

  [[nodiscard]] bool make_first_level(const ivx::Mat& image, bool try_reuse, ivx::Mat& level) const;
  [[nodiscard]] bool make_next_level(const ivx::Mat& previous, ivx::Mat& level) const;
};

}  // namespace velmora
