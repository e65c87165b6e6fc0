// The third luma pass: a separable Catmull-Rom interpolation between the seeds. The first and the
// last interval of a row or column are linear, and what lies after the last seed repeats it.
#pragma once

#include <velmora/types.h>

#include "upscale/upscale_run.h"

namespace velmora {

// The vertical step reads the seed rows of neighbouring stripes, so all stripes must have finished
// the horizontal one, which completes those rows, before any starts it.
enum class BaseStep { kHorizontal, kVertical };

}  // namespace velmora

// One step for the destination rows first .. end - 1, where `first` is a seed row. They return 0.
VELMORA_API int Orvanth_2X_BaseStripe(const velmora::UpscaleRun& run, int first, int end,
                                      velmora::BaseStep step);
VELMORA_API int Orvanth_3X_BaseStripe(const velmora::UpscaleRun& run, int first, int end,
                                      velmora::BaseStep step);
VELMORA_API int Orvanth_4X_BaseStripe(const velmora::UpscaleRun& run, int first, int end,
                                      velmora::BaseStep step);
