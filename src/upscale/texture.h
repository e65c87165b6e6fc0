// The second luma pass: where edge marks crowd together, the source counts as textured.
#pragma once

#include <velmora/types.h>

#include "upscale/upscale_run.h"

// For each edge pixel of the source rows first .. end - 1 with more than 5 marks in its 5 x 5
// window, sets the bits of the pixel and of its four neighbours; so it writes the bitmap's rows
// first - 1 .. end. Rows within 2 of the border are skipped. Returns 0.
VELMORA_API int Orvanth_nX_TextureStripe(const velmora::UpscaleRun& run, int first, int end);
