// The road of a burst with one usable frame: denoise, sharpen, and resample where needed.
#pragma once

#include "context/context.h"
#include "driver/zoom_window.h"
#include "platform/progress.h"

namespace velmora {

// The part of an image in which the denoise preserves edges; its rim is smoothed harder.
inline Rect denoise_rect(const Image& image) {
  constexpr int kRim = 8;
  return {kRim, kRim, image.width - kRim, image.height - kRim};
}

// The frame's luma inside the window serves as scratch, and is left denoised.
[[nodiscard]] int enhance_single_frame(Context& context, const Image& frame,
                                       const ZoomWindow& window, Image& destination,
                                       Progress& progress);

}  // namespace velmora
