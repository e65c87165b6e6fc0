// How close each sample of a warp fell to a source pixel.
#include "warp/image_warp.h"
#include "warp/patch.h"

using namespace velmora;

namespace {

constexpr int kOutsideWeight = 32;

// A position off the source gets the fixed weight, and one inside gets the weight of its fraction.
// Both ends count as inside: with a size of 5, 4.0 has fraction 0, while 4.01 and -0.25 get 32.
// The test has to come first, because fraction_of needs a position that is not negative.
int weight_at(float position, int size) {
  const bool inside = position >= 0 && position <= static_cast<float>(size - 1);
  return inside ? axis_weight(fraction_of(position)) : kOutsideWeight;
}

}  // namespace

// An axis holds kPatchSize entries, so the plane may be smaller than a patch but not larger. The
// row's weight holds for the whole row and is taken once.
void velmora::write_position_weights(const PatchAxis& columns, const PatchAxis& rows,
                                     Plane<uint8_t> weights) {
  for (int y = 0; y < weights.height; ++y) {
    uint8_t* __restrict row = weights.row(y);
    const int row_weight = axis_weight(rows.fraction[y]);
    for (int x = 0; x < weights.width; ++x) {
      row[x] = position_weight(axis_weight(columns.fraction[x]), row_weight);
    }
  }
}

void Image_Warp::patch_posit_weight_proce(uint8_t* weights, float x, float y, float step_x,
                                          float step_y, int weight_step) {
  write_position_weights(regular_axis(x, step_x), regular_axis(y, step_y),
                         {weights, kPatchSize, kPatchSize, weight_step});
}

// The grid has one step for each axis, so every row of the patch gets the same column positions.
void Image_Warp::patch_positw_affine(uint8_t* weights, int x0, int y0, const float* model,
                                     int weight_step) {
  const PatchGrid grid = affine_grid(model, x0, y0);
  patch_posit_weight_proce(weights, grid.x, grid.y, grid.step_x, grid.step_y, weight_step);
}

void Image_Warp::patch_positw_homograph(uint8_t* weights, int x0, int y0, const float* model,
                                        int weight_step) {
  const PatchGrid grid = homography_grid(model, x0, y0);
  patch_posit_weight_proce(weights, grid.x, grid.y, grid.step_x, grid.step_y, weight_step);
}

void Image_Warp::boundary_patch_positw_affine(uint8_t* weights, int x0, int y0, int source_width,
                                              int source_height, int width, int height,
                                              const float* model, int weight_step) {
  const Plane<uint8_t> patch{weights, width, height, weight_step};
  const PatchGrid grid = affine_grid(model, x0, y0);
  float y = grid.y;
  for (int r = 0; r < height; ++r, y += grid.step_y) {
    const int row_weight = weight_at(y, source_height);
    float x = grid.x;
    // Steps add up from the grid's start. From 3.5 by 1 in a source 5 wide, the first sample has
    // fraction 64 and the second, at 4.5, lies outside.
    for (int k = 0; k < width; ++k, x += grid.step_x) {
      patch.row(r)[k] = position_weight(weight_at(x, source_width), row_weight);
    }
  }
}

void Image_Warp::boundary_patch_positw_homograph(uint8_t* weights, int x0, int y0, int source_width,
                                                 int source_height, int width, int height,
                                                 const float* model, int weight_step) {
  // The array that frozen_at returns lives until this call ends, which is long enough for the
  // pointer into it.
  boundary_patch_positw_affine(weights, x0, y0, source_width, source_height, width, height,
                               frozen_at(model, x0, y0).data(), weight_step);
}
