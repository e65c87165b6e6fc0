// Bringing a frame's luma onto the reference. The matrices are 2 x 3 floats, and map the
// destination to the source.
#pragma once

#include <velmora/types.h>

#include "kpr/core/types.h"

// Warps an active crop and a margin of 32, with the source's edge repeated; in big-zoom mode dst
// holds the source's centre window. When that is all of the source, or no crop is active, it warps
// all of dst, with 0 outside the source.
VELMORA_API void ghost_warp_luma(const ivx::Mat& src, ivx::Mat& dst, const ivx::Mat& matrix,
                                 int crop_active, int big_zoom, const __tag_rect* crop);

// Warps what dst holds of the rectangle. A position outside the source, or exactly on its first
// column or row, takes the nearest pixel.
VELMORA_API void ghost_warp_affine_bilinear(const ivx::Mat& src, ivx::Mat& dst,
                                            const ivx::Mat& matrix, const __tag_rect* rect);
