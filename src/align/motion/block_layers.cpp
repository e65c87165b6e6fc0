// The block path: each layer starts from its parent's models and refits where it has the pairs to.
#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "align/motion/cell_grid.h"
#include "align/motion/motion_model.h"
#include "align/motion/plausibility.h"

using namespace velmora;

namespace {

// A block with fewer pairs keeps the model copied from its parent.
constexpr int kMinBlockPairs = 6;

// A layer on the stack.
template <int kMaxSide>
struct Layer {
  // The side may be smaller than kMaxSide. A 6 x 6 grid in a layer made for 12 x 12 uses the first
  // 36 * 9 values.
  explicit Layer(int side = kMaxSide) : grid(side, side) {}

  ivx::Size grid;
  std::array<double, kMaxSide * kMaxSide * kModelValues> values{};
  // A header over the layer's own array, so it is valid only as long as the layer. It must be
  // declared after grid and values, since members are initialised in that order and it uses both.
  ivx::Mat matrix = ivx::Mat(grid.area(), kModelValues, CV_64F, values.data());
};

bool is_square(ivx::Size grid) { return grid.width == grid.height; }

}  // namespace

int Motion_Model_Optimization::do_homography_flow_optimize(Points& reference_points,
                                                           Points& frame_points, ivx::Mat& models,
                                                           ivx::Size image_size, ivx::Size grid,
                                                           int frame_index) {
  if (!is_final_grid(grid)) return kInvalidArgument;
  return guarded_with_watch([&] {
    Layer<kCoarseSide> coarse;
    int result = pre_multi_optimize(reference_points, frame_points, coarse.matrix, image_size);
    if (result == SINGLE_MODEL) {
      if (!create_matrix(models, {kModelValues, grid.area()}, CV_32F)) return kOutOfMemory;
      // A single model is written to row 0 of the coarse layer alone, so the first nine values are
      // all there is to read.
      const Model model(coarse.values.data());
      fill_blocks(models, is_plausible(model) ? model : Model::eye());
      return kOk;
    }
    if (result != kOk) return result;
    // Has to follow pre_multi_optimize, which may have cut the lists down to the pairs that its
    // cell models explain.
    CalPatchConfidence(reference_points, image_size, frame_index);

    const auto refine = [&](const auto& parent, auto& layer) {
      // The copy comes first because block_homo_estimate writes just the blocks it can refit.
      // Without it the others would remain all zeros.
      layer_optimal(parent.matrix, layer.matrix, parent.grid, layer.grid);
      return block_homo_estimate(layer.matrix, reference_points, frame_points, image_size,
                                 layer.grid);
    };
    Layer<kMiddleSide> middle;
    // For a final grid of 6 this layer has the same side as the middle one, so its blocks are
    // copied one to one and fitted once more.
    Layer<kFineSide> fine(grid.width);
    result = refine(coarse, middle);
    if (result == kOk) result = refine(middle, fine);
    if (result == kOk) result = global_homography_smooth(fine.matrix, models, grid);
    // A missing record, or one for a different grid, is no error: the smoothed models are then the
    // result.
    const Patch_Confidence_Record* record = record_of(frame_index);
    if (result == kOk && record && ivx::Size(record->grid_width, record->grid_height) == grid) {
      remove_patch_disconnection(models.ptr<float>(), image_size, frame_index);
    }
    return result;
  });
}

int Motion_Model_Optimization::layer_optimal(const ivx::Mat& coarse, ivx::Mat& fine,
                                             ivx::Size coarse_grid, ivx::Size fine_grid) {
  if (!holds_layer(coarse, coarse_grid, CV_64F) || !holds_layer(fine, fine_grid, CV_64F) ||
      !is_square(coarse_grid) || !is_square(fine_grid) || fine_grid.width % coarse_grid.width) {
    return kInvalidArgument;
  }
  const int factor = fine_grid.width / coarse_grid.width;
  for (int row = 0; row < fine_grid.height; ++row) {
    for (int column = 0; column < fine_grid.width; ++column) {
      // Integer division finds the parent. From 3 x 3 to 6 x 6 the factor is 2, so row 3, column 4
      // (block 22) takes block 1 * 3 + 2 = 5.
      std::copy_n(coarse.ptr<double>(row / factor * coarse_grid.width + column / factor),
                  kModelValues, fine.ptr<double>(row * fine_grid.width + column));
    }
  }
  return kOk;
}

// Refits the layer in place. It must already hold the parent's models, as a block with too few
// pairs or no plausible fit is left as it is, without an error.
int Motion_Model_Optimization::block_homo_estimate(ivx::Mat& layer, const Points& reference_points,
                                                   const Points& frame_points, ivx::Size image_size,
                                                   ivx::Size grid) {
  if (!holds_layer(layer, grid, CV_64F) || !is_square(grid) ||
      frame_points.size() != reference_points.size()) {
    return kInvalidArgument;
  }
  const double blocks = grid.width - 0.1;  // a little wide, so that the grid covers the image
  // A width of 1000 on 6 blocks gives 1000 / 5.9 = 169.5, so cells of 169 that span 1014.
  const CellGrid cells(grid.width, {truncate_to_int(image_size.width / blocks),
                                    truncate_to_int(image_size.height / blocks)});
  return guarded_with_watch([&] {
    const std::vector<PointPairs> groups = cells.group(reference_points, frame_points);
    for (int block = 0; block < cells.size(); ++block) {
      if (groups[block].size() < kMinBlockPairs) continue;
      if (const std::optional<Model> model = plausible_fit(groups[block], model_type)) {
        std::copy_n(model->val, kModelValues, layer.ptr<double>(block));
      }
    }
    return kOk;
  });
}
