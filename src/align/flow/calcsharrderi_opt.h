// Scharr derivatives of a whole image.
//
// A derivative image holds a pair (Ix, Iy) of 16-bit values for each sample of its source: the
// unnormalised 3 10 3 kernels, within +-4080, with the source continued by reflect-101.
#pragma once

#include <cstdint>

#include "kpr/core/types.h"
#include "platform/band.h"

// Fills dst, which is created unless it has the source's size and two 16-bit channels for each of
// the source's. Returns 4 without memory and 5 without an event. The manager is not needed.
VELMORA_API int calcSharrDeriv_opt(void* memory, const ivx::Mat& src, ivx::Mat& dst);
VELMORA_API void* thread_calc_sharrderi(void* job);

namespace velmora {

// Writes the pairs of `columns` of row y, the first of them at `pairs`.
void scharr_row(const ivx::Mat& source, int channels, int y, Band columns, int16_t* pairs);

// The same for whole rows, into a derivative image that exists.
void scharr_rows(const ivx::Mat& source, Band rows, const ivx::Mat& derivatives);

}  // namespace velmora
