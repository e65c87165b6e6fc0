// Resampling a 4:2:0 frame of even size into its bytes of a scale slice (see slice_layout.h).
//
// Both builders write the output rows y .. y + rows - 1 to the slice's first rows, and the columns
// x0 .. x1 - 1, which are whole pairs, to their own places. An output pixel is divided by the
// scales, moved to the crop's corner (null for none), and sent through the affine part of the
// 3 x 3 model. Any model is safe: outside the frame its edge repeats. `width` is not used.
#pragma once

#include <cstdint>

#include <velmora/types.h>

// For the reference frame, whose rows run level. Its last few columns repeat the value before.
VELMORA_C_API void ref_buildScaleSlice(__tag_NOPX_OFFSCREEN* frame, int y, int rows, int width,
                                       float* model, float scale_x, float scale_y, uint8_t* slice,
                                       int frame_index, int count, int slice_pitch, int x0, int x1,
                                       __tag_rect* crop);

// For the other frames, through which a row may run slanted.
VELMORA_C_API void buildWarpScaleSlice_Invert_Affine(__tag_NOPX_OFFSCREEN* frame, int y, int rows,
                                                     int width, float* model, float scale_x,
                                                     float scale_y, uint8_t* slice, int frame_index,
                                                     int count, int slice_pitch, int x0, int x1,
                                                     __tag_rect* crop);

// Of the n positions (x + k dx, y + k dy), in 16.16, in a frame of width x height: how many pass
// before the row leaves the area that can be interpolated, and how many before it enters it. With a
// step dx that is not positive, a row that is outside counts as outside throughout.
VELMORA_API int countScaleSlice_ValidRun(int x, int y, int dx, int dy, int n, int width,
                                         int height);
VELMORA_API int countScaleSlice_LeadOutside(int x, int y, int dx, int dy, int n, int height);
