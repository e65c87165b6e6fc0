// The road of a burst with one usable frame: denoise, sharpen, and resample where needed.
#pragma once

#include "context/context.h"
#include "driver/zoom_window.h"
#include "platform/progress.h"

namespace velmora {

// The frame's luma inside the window serves as scratch, and is left denoised.
[[nodiscard]] int enhance_single_frame(Context& context, const Image& frame,
                                       const ZoomWindow& window, Image& destination,
                                       Progress& progress);

}  // namespace velmora
