// The first luma pass: source pixels go to their seeds, and those on an edge are marked.
#pragma once

#include <velmora/types.h>

#include "upscale/upscale_run.h"

// Handles the source rows in pairs, starting at first, first + 2, ... below `end`; none may be the
// first or the last row. A pixel is on an edge when its Laplacian exceeds 20 in magnitude; the
// first and the last column are not looked at. Returns 0.
VELMORA_API int Orvanth_nX_SeedStripe(const velmora::UpscaleRun& run, int first, int end);

// The same, with `gain` (Q16) times the Laplacian taken off each seed, unless that is below 4.
VELMORA_API int Orvanth_nX_SeedSharpenStripe(const velmora::UpscaleRun& run, int first, int end,
                                             int32_t gain);

namespace velmora {

// Copies source row y to its seeds.
void plant_seeds(const UpscaleRun& run, int y);

}  // namespace velmora
