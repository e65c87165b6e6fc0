// From a frame's point pairs to its motion: one model, or a grid of them, one for each block.
#pragma once

#include <cstdint>

#include "align/motion/model.h"
#include "platform/arithmetic.h"
#include "platform/buffer.h"

// What pre_multi_optimize returns when one model has to stand for the whole frame.
inline constexpr int SINGLE_MODEL = 0x7001;

// How well the points of one frame support each block's model.
struct Patch_Confidence_Record {
  int32_t confidence_ready = 0;  // 1 once `confidence` is filled
  int32_t grid_width = 0;
  int32_t grid_height = 0;
  float* confidence = nullptr;   // 0 to 1 for each block, row by row
  float* cell_buffer = nullptr;  // room for a model for each block
};

// Models map the reference's coordinates to the frame's. A grid of them, or "layer", is a matrix
// with a row of nine values for each block, row by row. Once the settings are made, several threads
// may work on different frames. Whatever returns a result returns 4 when memory runs out.
class VELMORA_API Motion_Model_Optimization {
 public:
  Motion_Model_Optimization(int frames, int blocks_per_side);
  virtual ~Motion_Model_Optimization();

  // Create and free the patch records, one for each frame.
  int motion_model_memory_allocation();
  void motion_model_memory_release();

  // Finds a frame's motion, by the global or the block path as layer_count says. Of the image only
  // the size counts. The mask becomes a byte for each pair.
  int do_motion_model_optimization(const ivx::Mat& image, velmora::Points& reference_points,
                                   velmora::Points& frame_points, ivx::Mat& model, ivx::Size grid,
                                   ivx::Mat& mask, int frame_index);

  // One robust fit into a 3 x 3 model, with its inliers in the mask; an implausible fit gives the
  // identity. Returns 2 for fewer than 10 pairs and 5 for no fit, with the model untouched.
  int global_motion_alignment(const velmora::Points& reference_points,
                              const velmora::Points& frame_points, ivx::Mat& model, ivx::Mat& mask);

  // Fills a layer of floats, of 6 x 6 or 12 x 12 blocks, from coarse to fine, and may drop pairs.
  // Returns 2, with the layer untouched, for any other grid and where pre_multi_optimize does.
  int do_homography_flow_optimize(velmora::Points& reference_points, velmora::Points& frame_points,
                                  ivx::Mat& models, ivx::Size image_size, ivx::Size grid,
                                  int frame_index);

  // Fills a layer of 3 x 3 blocks of doubles, and drops the pairs that no block explains. Returns
  // SINGLE_MODEL, with only row 0 written, where the pairs support no more than that, and 2 for
  // fewer than 10 pairs or an inlier that is outside the image and the blocks.
  int pre_multi_optimize(velmora::Points& reference_points, velmora::Points& frame_points,
                         ivx::Mat& models, ivx::Size image_size);

  // Gives each block of a fine layer of doubles the model of the coarse block that holds it.
  // Returns 2 unless the grids are square, and the fine one's side a multiple of the other's.
  int layer_optimal(const ivx::Mat& coarse, ivx::Mat& fine, ivx::Size coarse_grid,
                    ivx::Size fine_grid);

  // In a layer of doubles, refits the blocks that hold more than five pairs, where that gives a
  // plausible model. Returns 2 for an empty layer or lists of two lengths.
  int block_homo_estimate(ivx::Mat& layer, const velmora::Points& reference_points,
                          const velmora::Points& frame_points, ivx::Size image_size,
                          ivx::Size grid);

  // Fills the frame's record from the number of points in and around each block. With fewer than
  // 30 points the record stays as it is.
  void CalPatchConfidence(const velmora::Points& reference_points, ivx::Size image_size,
                          int frame_index);

  // From a layer of doubles to one of floats, pulling each block's values towards its neighbours'.
  // Returns 2 unless the grid is 6 x 6 or 12 x 12 and the layer holds it.
  int global_homography_smooth(const ivx::Mat& layer, ivx::Mat& models, ivx::Size grid);

  // Refits the frame's blocks, nine floats each, so that neighbours send a shared corner to the
  // same place. It does nothing until the frame's record is ready.
  void remove_patch_disconnection(float* models, ivx::Size image_size, int frame_index);

  int model_type = velmora::kAffineModel;
  float ransac_threshold = 1;  // of the global fit, in pixels
  float spare_factor = 1;      // not read
  int frame_count;
  int layer_count = -1;  // the layers after the 3 x 3 one; below 0 selects the global path
  int flow_mode = -1;    // the block path's schedule, of which there is one: 1
  int grid_size;
  void* mem_handle = nullptr;  // where the records come from
  ivx::Mat aux_matrix_a;       // not read
  ivx::Mat aux_matrix_b;       // not read
  velmora::Buffer<Patch_Confidence_Record> patch_records;

 private:
  static constexpr size_t kMinPairs = 10;

  // Null for a frame that has none.
  Patch_Confidence_Record* record_of(int frame_index) const;

  velmora::Buffer<float> patch_values_;  // behind the records' arrays
};

// Maps a point by a model of nine floats, whose last counts as 1. A null model moves nothing.
VELMORA_API void coordinate_transform(const ivx::Point2f& point, const float* model,
                                      ivx::Point2f& mapped);

namespace velmora {

// The size of a record's blocks, of which the last row and column may reach beyond the image.
inline ivx::Size patch_size(const Patch_Confidence_Record& record, ivx::Size image_size) {
  return {divide_up(image_size.width, record.grid_width),
          divide_up(image_size.height, record.grid_height)};
}

// Whether a matrix has a row of nine values of the type for each block of the grid.
inline bool holds_layer(const ivx::Mat& layer, ivx::Size grid, int type) {
  return !layer.empty() && !grid.empty() && layer.type() == type && layer.cols == kModelValues &&
         layer.rows >= int64_t{grid.width} * grid.height;
}

}  // namespace velmora
