// The 3 x 3 Gaussian of the ghost detection, and the difference that is taken after it.
//
// The kernel is (1, 2, 1) both ways, rounded, and mirrored at the edges without repeating them.
// dst may be src: each row then sees the row above it already blurred, which is the defined result.
// The routines with a manager return 0, 2 for a null plane or one below 3 x 3, or 4.
#pragma once

#include <cstdint>

#include <velmora/types.h>

VELMORA_API int GaussianBlur3x3(void* memory, const uint8_t* src, int width, int height,
                                int src_pitch, uint8_t* dst, int dst_pitch);

// For a plane of interleaved pairs.
VELMORA_API int GaussianBlur3x3_C2(void* memory, const uint8_t* src, int pairs, int height,
                                   int src_pitch, uint8_t* dst, int dst_pitch);

// With an active crop, blurs it and a margin of 32 as a plane of their own. In window mode dst
// holds the plane's centre window only; a part of the plane that does not fit there gives 2.
VELMORA_API int Rt_GaussianBlur3x3(void* memory, const uint8_t* src, int width, int height,
                                   int src_pitch, uint8_t* dst, int dst_pitch, int crop_active,
                                   int window_mode, const __tag_rect* crop);

// Writes 255 where the blurred source differs from `other` by more than the threshold, else 0.
// `other` has the destination's pitch, and is not the destination.
VELMORA_API int CalcDiff2(void* memory, const uint8_t* src, int width, int height, int src_pitch,
                          uint8_t* dst, int dst_pitch, const uint8_t* other, int threshold);

// With an active crop, does so for it and a margin of 16.
VELMORA_API int Rt_CalcDiff2(void* memory, const uint8_t* src, int width, int height, int src_pitch,
                             uint8_t* dst, int dst_pitch, const uint8_t* other, int threshold,
                             long crop_active, const __tag_rect* crop);

// A Gaussian that filters the edges only along themselves, and gives the same result in place. Its
// scratch comes from the heap. Returns 0, -1 below 2 x 2, or -2 for a null plane or without memory.
VELMORA_API int pkfFilterGaussian3x3u8(const uint8_t* src, uint8_t* dst, int width, int height,
                                       int pitch);
