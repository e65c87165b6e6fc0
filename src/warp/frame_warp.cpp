/*
 * Runs Image_Warp over the luma plane and then any chroma planes, building a fresh warper for
 * each. The public functions give for_each_plane a step to run on every pair of planes, directly
 * or through warp_by_cells or resize_planes. Models arrive in luma pixels and are converted before
 * the chroma uses them. The single-model calls convert a copy, while the grid calls convert the
 * caller's cells in place once the luma is done, so there the plane order matters.
 */
#include "warp/frame_warp.h"

#include <algorithm>
#include <array>

#include "platform/image.h"
#include "platform/result.h"
#include "warp/image_warp.h"
#include "warp/patch.h"

using namespace velmora;

namespace {

// Calls step(index, source plane, destination plane) for each plane, and returns the first failure.
template <class Step>
int for_each_plane(const Image& source, const Image& destination, Step&& step) {
  const Layout layout = is_yuv420(destination.format) ? *layout_of(destination.format) : Layout{};
  const auto matrix = [&](const Image& image, int index) {
    // Chroma sides are halved and rounded down: a luma plane 101 pixels wide has a chroma 50 wide.
    const int shift = index > 0;
    return ivx::Mat(image.height >> shift, image.width >> shift,
                    CV_8UC(index > 0 ? layout.chroma_channels : 1), image.plane[index],
                    image.pitch[index]);
  };
  return guarded([&] {
    int result = kOk;
    // Index 0 is the luma, hence the <=. A failing plane does not stop the loop: results of 0, 3
    // and 4 write what they can and return 3.
    for (int index = 0; index <= layout.chroma_planes; ++index) {
      ivx::Mat from = matrix(source, index), to = matrix(destination, index);
      const int plane_result = step(index, from, to);
      if (result == kOk) result = plane_result;
    }
    return result;
  });
}

ivx::Mat weight_matrix(const Image& weights, const ivx::Mat& luma) {
  return {luma.size(), CV_8U, weights.plane[0], static_cast<size_t>(weights.pitch[0])};
}

// Chroma pixel (x, y) lies on luma pixel (2x, 2y).
void rewrite_for_chroma(float* model, int warp_type) {
  // Putting 2x and 2y into the luma model and halving the result leaves the factors of x and y
  // unchanged but halves the shifts: a shift of 10 becomes 5. The divisor is not halved, so its
  // factors of x and y double.
  model[2] /= 2;
  model[5] /= 2;
  // chroma_model counts six values to an affine model, so indices 6 and 7 would lie beyond it, and
  // in a grid would reach into the next cell.
  if (warp_type != kHomographyWarp) return;
  model[6] *= 2;
  model[7] *= 2;
}

// Leaves the caller's model as it was. The last value is set to 1, not read from the model.
std::array<float, 9> chroma_model(const float* model, int warp_type) {
  std::array<float, 9> chroma{};
  std::copy_n(model, warp_type == kHomographyWarp ? 8 : 6, chroma.begin());
  chroma[8] = 1;
  rewrite_for_chroma(chroma.data(), warp_type);
  return chroma;
}

int warp_by_cells(const Image& source, const Image& destination, const Image* weights, int grid,
                  float* cells, float scale, ivx::Rect frame, int warp_type, bool coarse) {
  if (grid < 1) return kInvalidArgument;
  return for_each_plane(source, destination, [&](int index, ivx::Mat& from, ivx::Mat& to) {
    Image_Warp warper(scale, warp_type, from.channels(), kFrozenDivisor);
    if (!warper) return kInvalidArgument;
    if (coarse) warper.set_coarse_warp();
    if (index == 0 && weights) {
      ivx::Mat plane = weight_matrix(*weights, to);
      // Must come before the warp, which returns without writing even the pixels while no weight
      // functions are set.
      warper.set_posit_proce(warp_type);
      warper.Image_Disc_Flow_Warp_Posit(from, to, plane, grid, cells, scale, scale, frame.x,
                                        frame.y, frame.width, frame.height);
    } else {
      warper.Image_Disc_Flow_Warp(from, to, grid, cells, scale, scale, frame.x, frame.y,
                                  frame.width, frame.height);
    }

    // Converts the cells exactly once, after the luma has used them and before the first chroma
    // plane. It happens for every format, so the cells cannot serve a second luma pass.
    if (index == 0) {
      for (int cell = 0; cell < grid * grid; ++cell) {
        rewrite_for_chroma(cells + cell * model_size(warp_type), warp_type);
      }
      // The frame shrinks with the plane, so that a chroma pixel finds the cell of its luma: {8,
      // 4, 640, 480} becomes {4, 2, 320, 240}.
      frame = {frame.x / 2, frame.y / 2, frame.width >> 1, frame.height >> 1};
    }
    return kOk;
  });
}

int resize_planes(const Image& source, const Image& destination, const Image* weights,
                  float* model) {
  std::array<float, 9> chroma = chroma_model(model, kAffineWarp);
  return for_each_plane(source, destination, [&](int index, ivx::Mat& from, ivx::Mat& to) {
    Image_Warp warper(model[0], kAffineWarp, from.channels(), kFrozenDivisor);
    if (index > 0) return warper.image_resize(from, to, chroma.data());
    if (!weights) return warper.image_resize(from, to, model);
    ivx::Mat plane = weight_matrix(*weights, to);
    return warper.image_posit_resize(from, to, plane, model);
  });
}

}  // namespace

int img_affine_homo_warp_opt(Image* source, Image* destination, float* model, int warp_type,
                             long coarse, int variant) {
  std::array<float, 9> chroma = chroma_model(model, warp_type);
  return for_each_plane(*source, *destination, [&](int index, ivx::Mat& from, ivx::Mat& to) {
    // The chroma shares the luma's scale, since source and destination are halved alike.
    Image_Warp warper(kernel_scale(model[0], model[4]), warp_type, from.channels(), variant);
    if (!warper) return kInvalidArgument;
    if (coarse == 1) warper.set_coarse_warp();
    warper.Image_Disc_Warp(from, to, index == 0 ? model : chroma.data());
    return kOk;
  });
}

int img_affine_homo_flow_warp_opt(Image* source, Image* destination, int grid, float* cells,
                                  float scale, float /*unused*/, int offset_x, int offset_y,
                                  int full_width, int full_height, int warp_type, long coarse) {
  return warp_by_cells(*source, *destination, nullptr, grid, cells, scale,
                       {offset_x, offset_y, full_width, full_height}, warp_type, coarse == 1);
}

int img_affine_homo_flow_warp_posit_opt(Image* source, Image* destination, Image* weights, int grid,
                                        float* cells, float scale, float /*unused*/, int offset_x,
                                        int offset_y, int full_width, int full_height,
                                        int warp_type) {
  return warp_by_cells(*source, *destination, weights, grid, cells, scale,
                       {offset_x, offset_y, full_width, full_height}, warp_type, false);
}

int img_resize_opt(Image* source, Image* destination, float* model) {
  return resize_planes(*source, *destination, nullptr, model);
}

int img_resize_posit_opt(Image* source, Image* destination, Image* weights, float* model) {
  return resize_planes(*source, *destination, weights, model);
}
