// The patch warper: one 8-bit plane, of one or two interleaved channels, through a model.
//
// The destination is tiled in 16 x 16 patches. One that lies well inside the source is sampled with
// 7-bit fractions by a patch kernel; the others, and the ragged remainders, row by row in 16.16
// fixed point. No model, however wild, leads outside the source. Steps are in bytes.
#pragma once

#include <cstdint>

#include <velmora/types.h>

#include "kpr/core/types.h"
#include "warp/model.h"

class VELMORA_API Image_Warp {
 public:
  // `source_scale` is the source pixels to a destination pixel, and chooses the patch kernel. The
  // type and the variant are named in model.h; the variant only matters to a homography.
  Image_Warp(float source_scale, int warp_type, int channel_count, int variant);

  // False after an unknown type, variant or channel count. Such a warper writes nothing.
  explicit operator bool() const { return block_fn && line_fn; }

  // Whether a warper of this scale leaves the pixels that map outside the source as they were.
  // At any other, they take the nearest edge pixel.
  static bool is_identity(float source_scale);

  // Copies patches from the nearest pixels. Returns 0, or -1 unless the scale is within 0.01 of 1.
  int set_coarse_warp();
  // Prepares Image_Disc_Flow_Warp_Posit for models of this type. Any other value changes nothing.
  void set_posit_proce(int warp_type);

  // Warps all of the destination with one model.
  void Image_Disc_Warp(ivx::Mat& source, ivx::Mat& destination, float* model);
  // The same with grid x grid models, which cover a frame of the full size in which the destination
  // starts at the offset. A patch takes the cell of its first pixel.
  void Image_Disc_Flow_Warp(ivx::Mat& source, ivx::Mat& destination, int grid, float* cells, float,
                            float, int offset_x, int offset_y, int full_width, int full_height);
  // The same, and for each pixel a weight that tells how close it fell to a source pixel. An axis
  // counts 128 on one, 64 between two and 32 outside; the weight is their product over 128.
  void Image_Disc_Flow_Warp_Posit(ivx::Mat& source, ivx::Mat& destination, ivx::Mat& weights,
                                  int grid, float* cells, float, float, int offset_x, int offset_y,
                                  int full_width, int full_height);

  // Pixel (x, y) samples (m[2] + m[0] x, m[5] + m[4] y), held inside the source. They return 0, 3
  // for other than 1 or 2 channels, or the failure of img_resize_init_bl, with nothing written.
  int image_resize(ivx::Mat& source, ivx::Mat& destination, float* model);
  int image_posit_resize(ivx::Mat& source, ivx::Mat& destination, ivx::Mat& weights, float* model);

  // 1 when a patch that starts at (x, y) and steps forward keeps well inside the source, else 0.
  int check_block(float x, float y, float step_x, float step_y, int source_width,
                  int source_height);

  // Block warps: warp the patch at (x0, y0), to which `destination` points, and return 1; or return
  // 0 when it fails check_block. `scratch` is handed to the patch kernel.
  using BlockWarp = int(const uint8_t* source, uint8_t* destination, int x0, int y0,
                        int source_width, int source_height, const float* model, int source_step,
                        int destination_step, int32_t* scratch);
  BlockWarp patch_warp_affine;
  BlockWarp patch_warp_homograph;        // with the divisor frozen at the patch's first pixel
  BlockWarp patch_warp_homograph_Opt01;  // interpolated between the patch's corners

  // The sampling of patch_warp_homograph_Opt01.
  using CornerWarp = void(const uint8_t* source, uint8_t* destination, int x0, int y0,
                          int source_width, int source_height, const float* model, int source_step,
                          int destination_step);
  CornerWarp block_warp_homograph_affine, block_warp_homograph_affine_c2;

  // Boundary warps: a patch of any size, anywhere, row by row.
  using BoundaryWarp = void(const uint8_t* source, uint8_t* destination, int x0, int y0,
                            int source_width, int source_height, int width, int height,
                            const float* model, int source_step, int destination_step);
  BoundaryWarp boundary_patch_warp_affine;
  BoundaryWarp boundary_patch_warp_homograph;         // with the divisor frozen
  BoundaryWarp boundary_patch_warp_homograph_normal;  // exact at both ends of each row

  // Row kernels: `length` pixels from (x, y) in steps of (dx, dy), all in 16.16 fixed point.
  using LineKernel = void(const uint8_t* source, int source_width, int source_height,
                          int source_step, uint8_t* destination, int length, int x, int y, int dx,
                          int dy);
  LineKernel line_warp_affine, line_warp_affine_c2;
  // Every sample of these must have its four neighbours inside the source.
  LineKernel line_warp_affine_normal, line_warp_affine_c2_normal;

  // Patch kernels: 16 x 16 pixels from (x, y), whose neighbours must all lie inside the source.
  // They keep their rows on the stack, and leave `scratch` alone.
  using PatchKernel = void(const uint8_t* source, uint8_t* destination, float x, float y,
                           float step_x, float step_y, int source_step, int destination_step,
                           int32_t* scratch);
  PatchKernel patch_warp_scale_small, patch_warp_scale_small_c2;
  PatchKernel patch_warp_scale_big, patch_warp_scale_big_c2;
  // These take both steps as 1.
  PatchKernel patch_warp_scale_one, patch_warp_scale_one_c2;
  PatchKernel patch_warp_scale_one_coarse, patch_warp_scale_one_coarse_c2;

  // The position weights of a full patch inside the source, and of any patch anywhere.
  void patch_posit_weight_proce(uint8_t* weights, float x, float y, float step_x, float step_y,
                                int weight_step);
  using BlockWeights = void(uint8_t* weights, int x0, int y0, const float* model, int weight_step);
  BlockWeights patch_positw_affine, patch_positw_homograph;
  using BoundaryWeights = void(uint8_t* weights, int x0, int y0, int source_width,
                               int source_height, int width, int height, const float* model,
                               int weight_step);
  BoundaryWeights boundary_patch_positw_affine, boundary_patch_positw_homograph;

  int32_t channels;
  float scale;
  uint8_t affine;
  uint8_t coarse = 0;
  uint8_t identity;

  PatchKernel Image_Warp::*patch_fn = nullptr;
  BlockWarp Image_Warp::*block_fn = nullptr;
  BoundaryWarp Image_Warp::*boundary_fn = nullptr;
  LineKernel Image_Warp::*line_fn = nullptr;
  BlockWeights Image_Warp::*positw_fn = nullptr;
  BoundaryWeights Image_Warp::*boundary_positw_fn = nullptr;
};
