// The last luma pass: the cells of textured pixels are computed anew, each with the trained filters
// of its neighbourhood's class.
#pragma once

#include <velmora/types.h>

#include "platform/band.h"
#include "platform/result.h"
#include "upscale/upscale_run.h"

// Writes all of a cell but its seed, from the seeds up to 1 (2x) or 2 cells away.
VELMORA_API void Orvanth_2X_FilterPixel(uint8_t* seed, int pitch, const int16_t* table);
VELMORA_API void Orvanth_3X_FilterPixel(uint8_t* seed, int pitch, const int16_t* table);
VELMORA_API void Orvanth_4X_FilterPixel(uint8_t* seed, int pitch, const int16_t* table);

// Filters the textured cells in the destination rows first .. end - 1, where `first` is a seed row.
// The two outermost cells on every side are left alone.
VELMORA_API void Orvanth_2X_FilterRows(const velmora::UpscaleRun& run, int first, int end);
VELMORA_API void Orvanth_3X_FilterRows(const velmora::UpscaleRun& run, int first, int end);
VELMORA_API void Orvanth_4X_FilterRows(const velmora::UpscaleRun& run, int first, int end);

// Thread entries: the rows routine for a FilterStripe.
VELMORA_API void* Orvanth_2X_FilterThread(void* stripe);
VELMORA_API void* Orvanth_3X_FilterThread(void* stripe);
VELMORA_API void* Orvanth_4X_FilterThread(void* stripe);

namespace velmora {

struct FilterStripe {
  UpscaleRun run;
  Band rows;
  int index;
  int result = kOk;  // filtering cannot fail
};

}  // namespace velmora
