// The unsharp mask against a square box mean, at a cost that does not depend on the radius.
#pragma once

#include <cstdint>

#include <velmora/types.h>

namespace velmora {

inline constexpr int kMaxUnsharpRadius = 1023;  // beyond it the area's reciprocal is 0

}  // namespace velmora

// Sharpens a plane into another or in place; amount, sigma and limit are compute_wei_amount's.
// Plane 0 of the mask, if there is one, holds a weight for each pixel: from half the effect at 0 to
// all of it at 64. Two to eight threads poll once for each of 32 chunks; one thread never does.
// Returns 2 for a radius outside 0..1023, 4, 5, or 6 with some rows left unwritten.
int Box_SharpenUSM_C1(void* memory, const uint8_t* src, int width, int height, int src_pitch,
                      uint8_t* dst, int dst_pitch, __tag_NOPX_OFFSCREEN* mask, int amount,
                      int radius, uint8_t sigma, int limit, int threads, _tag_PROCESSCB* progress);
VELMORA_C_API int Box_SharpenUSM_Detail_C1(void* memory, const uint8_t* src, int width, int height,
                                           int src_pitch, uint8_t* dst, int dst_pitch,
                                           __tag_NOPX_OFFSCREEN* mask, int amount, int radius,
                                           uint8_t sigma, int limit, int threads,
                                           _tag_PROCESSCB* progress);

VELMORA_API void* thread_image_usm_box_sharpen(void* job);

// Sharpens the rows first_row .. end_row - 1, with an accumulator of width + 2 radius + 1 entries.
// With a blend variant other than 0, the mask goes from no effect at 0 to all of it at 128.
VELMORA_C_API void ImageUSMSharpen_Box_Stripe(const uint8_t* src, int width, int height,
                                              int src_pitch, uint8_t* dst, int dst_pitch,
                                              int first_row, int end_row,
                                              __tag_NOPX_OFFSCREEN* mask, int radius,
                                              const int32_t* gain_table, int32_t* accumulator,
                                              int blend_variant);

// Entry i of the accumulator sums the first i pixels of the window's rows, each row extended by
// `radius` copies of its ends. These add a row to the window, and exchange one for another.
VELMORA_API void ImageUSMSharpen_Box_AddRow(int32_t* accumulator, const uint8_t* row, int width,
                                            int radius);
VELMORA_API void ImageUSMSharpen_Box_SlideRow(int32_t* accumulator, const uint8_t* entering,
                                              const uint8_t* leaving, int width, int radius);

// Writes one row. The multiplier is 2^22 over the window's area; the mask's row may be null.
VELMORA_API void ImageUSMSharpen_Box_Row(uint8_t* dst, const uint8_t* src, const uint8_t* mask,
                                         const int32_t* accumulator, const int32_t* gain_centre,
                                         int width, int radius, int multiplier, int blend_variant);
