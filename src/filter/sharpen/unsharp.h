// The general unsharp mask, and its median-guarded method.
#pragma once

#include <cstdint>

#include <velmora/types.h>

#include "platform/band.h"
#include "platform/plane.h"
#include "platform/result.h"

// Sharpens a plane into another: with `use_median` by the method below, which never polls, else by
// Box_SharpenUSM_C1 with a third of `triple_radius`. Returns 3 for a destination that is null or
// the source, else the method's result.
VELMORA_C_API int SharpenUSM_C1(void* memory, const uint8_t* src, int width, int height,
                                int src_pitch, uint8_t* dst, int dst_pitch,
                                __tag_NOPX_OFFSCREEN* mask, int amount, int triple_radius,
                                uint8_t sigma, int use_median, int limit, int threads,
                                _tag_PROCESSCB* progress);

// Amplifies the differences from a 5 x 5 blur and from the 3 x 3 median of that blur. The mask, the
// radius and the sigma have no effect. Returns 3 as above, 2 for a null source or a side below 3,
// 4 or 5.
VELMORA_API int Guss_Median_SharpenUSM_C1(void* memory, const uint8_t* src, int width, int height,
                                          int src_pitch, uint8_t* dst, int dst_pitch,
                                          __tag_NOPX_OFFSCREEN* mask, int amount, int radius,
                                          uint8_t sigma, int limit, int threads);
// The same after the destination has been checked; a null one gives 2.
int Median_SharpenUSM_C1(void* memory, const uint8_t* src, int width, int height, int src_pitch,
                         uint8_t* dst, int dst_pitch, __tag_NOPX_OFFSCREEN* mask, int amount,
                         uint8_t sigma, int limit, int threads);

// These replace the blur in the destination's rows first_row .. end_row - 1 by the sharpened
// source: against the blur alone, or against the blur and a median plane of the same pitch.
VELMORA_API void ImageUSMSharpen_Stripe(const uint8_t* src, int width, int height, int src_pitch,
                                        uint8_t* dst, int dst_pitch, int first_row, int end_row,
                                        __tag_NOPX_OFFSCREEN* mask, uint8_t sigma, int amount,
                                        const int32_t* gain_table);
VELMORA_API void ImageUSMSharpen_Stripe02(const uint8_t* src, int width, int height, int src_pitch,
                                          uint8_t* dst, const uint8_t* median, int pitch,
                                          int first_row, int end_row, __tag_NOPX_OFFSCREEN* mask,
                                          uint8_t sigma, int amount, const int32_t* gain_table);

// Their workers, which take a SharpenBand.
VELMORA_API void* thread_image_usm_sharpen(void* job);
VELMORA_API void* thread_image_usm_sharpen02(void* job);

namespace velmora {

struct SharpenBand {
  Plane<const uint8_t> input;
  Plane<uint8_t> output;
  const uint8_t* median;  // at the output's pitch
  Band rows;
  const int32_t* gain_table;
  int result = kOk;
};

}  // namespace velmora
