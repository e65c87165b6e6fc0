// Carrying what the fusion changed at a coarse level down into the next finer one.
//
// The fused level is the original one without its `borders`: left, right, top and bottom.
#pragma once

#include <cstdint>

#include <velmora/types.h>

// Adds the Daubechies-2 synthesis of fused - original to the target. The difference is held in
// bytes around `bias`. Widths are in pixels. Returns 3 unless there are 1 or 2 channels, and 4 for
// a scratch below 8 * (target_width / 2 + 2) + 2 * target_width + 4 * original_width bytes each.
VELMORA_API int dif_idwt_add_db2(uint8_t* target, int target_width, int target_height,
                                 int target_pitch, uint8_t* original, int original_width,
                                 int original_height, int original_pitch, uint8_t* fused,
                                 int fused_pitch, int* borders, uint8_t bias, int channels,
                                 int* scratch, int scratch_bytes);

// The same for every plane of an image.
VELMORA_API int scale_fusion_db2(__tag_NOPX_OFFSCREEN* fused, __tag_NOPX_OFFSCREEN* original,
                                 __tag_NOPX_OFFSCREEN* target, int* borders, int* scratch,
                                 int scratch_bytes);

// The same through whole images: `difference` comes as the original level and leaves as the
// difference, and `temporary`, which must have room for the target, receives its synthesis. The
// result is that of img_idwt_db2.
VELMORA_API void* scale_fusion(__tag_NOPX_OFFSCREEN* fused, __tag_NOPX_OFFSCREEN* difference,
                               __tag_NOPX_OFFSCREEN* target, int* borders,
                               __tag_NOPX_OFFSCREEN* temporary, int* scratch, int scratch_bytes);

// Turns a plane of the original level into fused - original + 128, and its borders into 128.
VELMORA_API void scale_fusion_diff_plane(uint8_t* plane, int width, int height, int pitch,
                                         uint8_t* fused, int fused_pitch, int* borders,
                                         int channels);

// Synthesises an image of the size of `fine` from a copy of `coarse` that has `block` inside its
// borders, and discards it. Returns 0, or 4 without memory.
VELMORA_API int debug_invdwt(void* memory, __tag_NOPX_OFFSCREEN* block,
                             __tag_NOPX_OFFSCREEN* coarse, __tag_NOPX_OFFSCREEN* fine, int* borders,
                             int unused);
