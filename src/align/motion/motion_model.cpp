/*
 * Picks the global or the block path for a frame's pairs, and carries out the global one itself.
 * It also keeps the records of the frames, whose arrays all lie in one shared buffer: allocation
 * points them into it, and release drops both together. Code that works on one frame's record
 * reaches it through record_of.
 */
#include "align/motion/motion_model.h"

#include "align/motion/plausibility.h"
#include "align/motion/robust_fit.h"

using namespace velmora;

Motion_Model_Optimization::Motion_Model_Optimization(int frames, int blocks_per_side)
    : frame_count(frames), grid_size(blocks_per_side) {}

Motion_Model_Optimization::~Motion_Model_Optimization() { motion_model_memory_release(); }

int Motion_Model_Optimization::motion_model_memory_allocation() {
  // The product is taken in 64 bits, since a side of 65536 already gives 2^32, too much for an
  // int.
  const int64_t blocks = int64_t{grid_size} * grid_size;
  if (blocks > kMaxBlockSize) return kOutOfMemory;
  patch_records = Buffer<Patch_Confidence_Record>(mem_handle, frame_count);
  patch_values_ = Buffer<float>(mem_handle, frame_count, blocks * (1 + kModelValues));
  if (!patch_records || !patch_values_) {
    motion_model_memory_release();
    return kOutOfMemory;
  }
  for (int i = 0; i < frame_count; ++i) {
    // A frame's row holds one confidence for each block and then nine model values for each: with
    // a side of 12, 144 floats and 1296 after them.
    patch_records[i] = {.grid_width = grid_size,
                        .grid_height = grid_size,
                        .confidence = patch_values_.row(i),
                        .cell_buffer = patch_values_.row(i) + blocks};
  }
  return kOk;
}

void Motion_Model_Optimization::motion_model_memory_release() {
  patch_records = {};
  patch_values_ = {};
}

Patch_Confidence_Record* Motion_Model_Optimization::record_of(int frame_index) const {
  if (frame_index < 0 || frame_index >= patch_records.size()) return nullptr;
  Patch_Confidence_Record& record = patch_records[frame_index];
  // A record without blocks counts as none, so callers may divide by its grid's sides.
  return record.grid_width > 0 && record.grid_height > 0 ? &record : nullptr;
}

int Motion_Model_Optimization::do_motion_model_optimization(const ivx::Mat& image,
                                                            Points& reference_points,
                                                            Points& frame_points, ivx::Mat& model,
                                                            ivx::Size grid, ivx::Mat& mask,
                                                            int frame_index) {
  const int count = static_cast<int>(reference_points.size());
  if (!create_matrix(mask, {count, 1}, CV_8U)) return kOutOfMemory;
  if (layer_count < 0) return global_motion_alignment(reference_points, frame_points, model, mask);
  return do_homography_flow_optimize(reference_points, frame_points, model, image.size(), grid,
                                     frame_index);
}

int Motion_Model_Optimization::global_motion_alignment(const Points& reference_points,
                                                       const Points& frame_points, ivx::Mat& model,
                                                       ivx::Mat& mask) {
  if (reference_points.size() < kMinPairs || frame_points.size() != reference_points.size()) {
    return kInvalidArgument;
  }
  // A Matx starts as zeros, so a model_type of neither kind leaves an area scale of 0, which fails
  // the test below and stores the identity.
  Model fit;
  if (model_type == kAffineModel || model_type == kHomographyModel) {
    const auto transform =
        model_type == kAffineModel ? ransac_affine_transform : ransac_homography_transform;
    // The result is read back from `fit`, so the transform has to write through this header and
    // not give it other storage.
    ivx::Mat matrix = matrix_of(fit);
    const int result = transform(reference_points, frame_points, matrix, ransac_threshold, mask);
    if (result != kOk) return result;
  }
  return store_model(is_plausible_for_frame(fit) ? fit : Model::eye(), model) ? kOk : kOutOfMemory;
}
