// Pyramids of Daubechies-2 low bands: levels 0 .. top, each half the one before, rounded down to a
// multiple of 4. Where an allocation fails, the routines free what they made and return its code.
#pragma once

#include <velmora/types.h>

// Gives levels 1 .. top their images. Level 0 gets one only with `own_level0`, else just its size.
VELMORA_API int alloc_pyramid_memory(void* memory, int width, int height, int format,
                                     __tag_NOPX_OFFSCREEN* levels, int top, long own_level0);
VELMORA_API void free_pyramid_memory(void* memory, __tag_NOPX_OFFSCREEN* levels, int top,
                                     long own_level0);

// Makes level 0 a view of `src` and analyses it into the others, which must have room and whose
// sizes are set. Returns 2 for null levels, and 4 for a scratch that is too small.
VELMORA_API int build_wavelet_pyramid_m(__tag_NOPX_OFFSCREEN* src, __tag_NOPX_OFFSCREEN* levels,
                                        int top, int* scratch, int scratch_bytes);

// Copies the sizes and pixels of levels from .. top into levels that have room. Returns 0.
VELMORA_API int image_pyramid_copy_m(__tag_NOPX_OFFSCREEN* src, __tag_NOPX_OFFSCREEN* dst, int from,
                                     int top);

// The same two on arrays of pointers. They allocate every descriptor (MMemAlloc) and its image
// (AllocOffscreenMemory), except that a built pyramid's level 0 shares the pixels of `src`.
VELMORA_API int build_wavelet_pyramid(void* memory, __tag_NOPX_OFFSCREEN* src,
                                      __tag_NOPX_OFFSCREEN** levels, int top);
VELMORA_API int image_pyramid_copy(void* memory, __tag_NOPX_OFFSCREEN** src,
                                   __tag_NOPX_OFFSCREEN** dst, int top);
