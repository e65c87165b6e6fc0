// Bilinear resizers of one 8-bit plane that keep their positions in fixed point.
//
// The caller lends a scratch of 4 x dstWidth words. The range forms make only those rows of the
// destination. All return 1, or 0 for a null pointer, a side below 1, or a source wider than a word
// can index. A position on or past the source's last column or row falls on the one before it.
#pragma once

#include <cstdint>

#include "kpr/core/types.h"

namespace ivx {

// With 8 fraction bits.
VELMORA_API int pkfResizeSingleComponentBilinear(uint16_t* scratch, int unused, const uchar* src,
                                                 int srcWidth, int srcHeight, int srcStep,
                                                 uchar* dst, int dstWidth, int dstHeight,
                                                 int dstStep);
VELMORA_API int pkfResizeSingleComponentBilinear_Range(const Range& range, uint16_t* scratch,
                                                       int unused, const uchar* src, int srcWidth,
                                                       int srcHeight, int srcStep, uchar* dst,
                                                       int dstWidth, int dstHeight, int dstStep);

// With 18.
VELMORA_API int pkfResizeSingleComponentBilinear2_Range(const Range& range, uint32_t* scratch,
                                                        int unused, const uchar* src, int srcWidth,
                                                        int srcHeight, int srcStep, uchar* dst,
                                                        int dstWidth, int dstHeight, int dstStep);

}  // namespace ivx
