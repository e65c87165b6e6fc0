// Aligning only the surroundings of a crop, and moving the models found there back to the frame.
#pragma once

#include <cstdint>

#include "kpr/core/types.h"

// Makes `image` a grey view of its luma: the crop, widened to the frame's central half and then by
// 32 pixels, within the frame. Stores the view's x and y in `origin`, and returns that.
VELMORA_API int32_t* get_align_crop_image(int32_t* origin, __tag_NOPX_OFFSCREEN* image,
                                          const __tag_rect* crop);

// Turn one model, or `count` of them, of nine floats each, from the coordinates of a view at
// `origin` to the frame's. A type other than 1 (affine) or 2 (homography) changes nothing.
VELMORA_API void re_compute_m(ivx::Mat& model, ivx::Size origin, int model_type);
VELMORA_API void re_compute_flow_m(ivx::Mat& models, ivx::Size origin, int model_type, int count);

// Moves only where the model's points land: by +origin if it is affine, by -origin if a homography.
VELMORA_API void re_compute_m_02(ivx::Mat& model, ivx::Size origin, int model_type);

// Like re_compute_flow_m with the origin's row first and its column second. That is exact for
// affine models; of a homography it moves the source only along x, and only in the numerators.
VELMORA_API void re_compute_flow_m_02(ivx::Mat& models, ivx::Size origin, int model_type,
                                      int count);
