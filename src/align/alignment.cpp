/*
 * Aligns the frames of a burst to one reference frame and hands back a motion model for each of
 * the others. Do_Multi_Images_Alignment checks the arguments, and align_burst prepares the
 * reference and the working models before it starts the workers. These draw frames from a common
 * queue; image_alignment_one_frame aligns each one and copies its model to the caller, as one
 * global model or one per block. The pyramids in the context last only for the call.
 */
#include "align/alignment.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "align/crop_view.h"
#include "align/image_alignment.h"
#include "platform/workers.h"

using namespace velmora;

namespace {

constexpr int kMaxAlignmentWorkers = 8;

// In pixels.
constexpr float kRansacThreshold = 0.5;
constexpr float kLargeShiftAbove = 30;
constexpr float kHugeShiftAbove = 200;

// The part of a frame's luma that is aligned, and where it lies in the frame.
struct View {
  ivx::Mat luma;
  ivx::Size origin;
};

// Works on its own copy of the frame, so the filled-in pitch and the crop do not reach the
// caller's. A frame without usable luma gives an empty view.
View view_to_align(const Context& context, Image frame, const Rect* crop) {
  if (frame.pitch[0] == 0) frame.pitch[0] = frame.width;
  if (!frame.plane[0] || luma_of(frame).empty() || frame.pitch[0] < frame.width) return {};
  int32_t origin[2] = {};
  // The crop receives the frame by pointer, so it has to come before luma_of reads the frame for
  // the view. Without a crop the origin stays (0, 0).
  if (context.crop_active) get_align_crop_image(origin, &frame, crop);
  return {matrix_of(luma_of(frame)), {origin[0], origin[1]}};
}

void configure(Motion_Model_Optimization& motion) {
  const bool global = motion.grid_size == 1;
  motion.model_type = kHomographyModel;
  motion.ransac_threshold = kRansacThreshold;
  motion.flow_mode = global ? -1 : 1;
  motion.layer_count = global ? -1 : 2;
}

// `call` holds the driver's arguments; this adds what the workers share.
int align_burst(Alignment_Worker_Args call) {
  Context& context = *call.ctx;
  const auto alignment =
      std::make_unique<ImageAlignment>(context.memory, context.detection_scale, context.flow_scale,
                                       call.count, call.blocks_per_side);
  if (const int result = alignment->motion_model_memory_allocation()) return result;
  configure(*alignment);

  // The reference is prepared before any worker starts, because they all share this alignment
  // object.
  View reference = view_to_align(context, *call.frames[call.ref_index], call.crop);
  std::vector<ivx::Mat>& pyramid = context.pyramids[context.kept_frame_map[call.ref_index]];
  if (const int result = alignment->M2D_AlignmentInit(reference.luma, pyramid)) return result;
  if (context.preprocess_on) return kOk;
  if (cancelled(call.progress)) return kCancelled;
  if (call.count == 1) return kOk;

  PerFrame<ivx::Mat> working_models;
  // One row for each block, one column for each model value. Every model starts as the identity,
  // and the reference's entry stays empty.
  const ivx::Size layer(kModelValues, call.blocks_per_side * call.blocks_per_side);
  for (int i = 0; i < call.count; ++i) {
    if (i == call.ref_index) continue;
    if (!create_matrix(working_models[i], layer, CV_32F)) return kOutOfMemory;
    fill_blocks(working_models[i], Model::eye());
  }

  WorkQueue queue(call.count - 1);
  if (!queue) return kEventFailed;
  call.alignment = alignment.get();
  call.working_models = working_models.data();
  call.next_frame = &queue;
  const int workers = std::min(call.count - 1, kMaxAlignmentWorkers);
  // Each worker gets its own copy of call with its own number, but the pointers inside lead to
  // locals of this function. The workers must therefore be done before it returns.
  return run_workers(thread_image_alignment, workers, [&](int worker) {
    call.worker = worker;
    return call;
  });
}

}  // namespace

int Do_Multi_Images_Alignment(Context* ctx, Image* const* frames, float* const* global_models,
                              int blocks_per_side, float* const* block_models, int count,
                              int32_t* status, int ref_index, const Rect* crop,
                              const Progress* progress) {
  if (!ctx || !frames || !status || (ctx->crop_active && !crop)) return kInvalidArgument;
  // The test of ref_index also turns away a count of 0 or less, since no index lies below it.
  if (count > kMaxFrames || ref_index < 0 || ref_index >= count) return kInvalidArgument;
  // A single block writes to global_models and a finer grid to block_models; only the array in use
  // has to be given.
  if (blocks_per_side < 1 || !(blocks_per_side == 1 ? global_models : block_models)) {
    return kInvalidArgument;
  }

  const int result = guarded([&] {
    return align_burst({.count = count,
                        .ref_index = ref_index,
                        .frames = frames,
                        .status = status,
                        .global_models = global_models,
                        .blocks_per_side = blocks_per_side,
                        .block_models = block_models,
                        .crop = crop,
                        .ctx = ctx,
                        .progress = progress});
  });
  // Reached after failure and cancellation too, so the next call starts without old pyramids.
  ctx->pyramids = {};
  if (result == kCancelled) ctx->cancelled = true;
  return result;
}

int Alignment_Worker_Args::run() const {
  const int outcome = next_frame->drain([&](int item) {
    // Steps over the reference: with ref_index 2, items 0, 1 and 2 become frames 0, 1 and 3.
    const int i = item < ref_index ? item : item + 1;
    const int aligned = image_alignment_one_frame(
        ctx->memory, ctx, alignment, frames[i], i, crop, global_models ? global_models[i] : nullptr,
        blocks_per_side, block_models ? block_models[i] : nullptr, working_models[i], &status[i],
        progress);
    ctx->pyramids[i].clear();  // makes room for the next frame's
    // Cancellation replaces only a success; an alignment error is kept.
    return aligned == kOk && cancelled(progress) ? kCancelled : aligned;
  });
  return outcome == kCancelled ? kOk : outcome;
}

void* thread_image_alignment(void* arguments) { return run_job<Alignment_Worker_Args>(arguments); }

// Several threads run this at once with the same ctx and alignment, so the results it stores go
// only to the model, status and output of its own frame. If the alignment fails, it returns before
// status or the output models are written.
int image_alignment_one_frame(void* memory, Context* ctx, ImageAlignment* alignment,
                              const Image* frame, int frame_index, const Rect* crop,
                              float* global_model, int blocks_per_side, float* block_models,
                              ivx::Mat& working_model, int32_t* status, const Progress* progress) {
  View view = view_to_align(*ctx, *frame, crop);
  Points points;
  ivx::Mat descriptors;
  const int result =
      alignment->Image_Feature_Alignment(memory, view.luma, ctx->pyramids[frame_index],
                                         working_model, points, descriptors, frame_index, progress);
  if (result != kOk) return result;

  const float* values = working_model.ptr<float>();
  // Entries 2 and 5 are the horizontal and vertical shifts of the first model, still relative to
  // the crop. Shifts of -45 and 12 give 45 and so kLargeShift; at 30 or less, status keeps the
  // value it came with.
  const float shift = std::max(std::abs(values[2]), std::abs(values[5]));
  if (shift > kLargeShiftAbove) *status = shift > kHugeShiftAbove ? kHugeShift : kLargeShift;

  const int type = alignment->model_type;
  if (blocks_per_side == 1) {
    cv::Matx33f model(values);
    // This matrix shares model's storage, so what re_compute_m changes is what gets copied out
    // below.
    ivx::Mat matrix(model, false);
    if (ctx->crop_active) re_compute_m(matrix, view.origin, type);
    // A homography fills the whole matrix; another type hands over just the first two rows, 6
    // values.
    std::copy_n(model.val, type == kHomographyModel ? kModelValues : 2 * model.cols, global_model);
  } else if (type == kAffineModel || type == kHomographyModel) {
    const int blocks = blocks_per_side * blocks_per_side;
    if (ctx->crop_active) re_compute_flow_m(working_model, view.origin, type, blocks);
    // values points into working_model, so this copies the models as re_compute_flow_m left them.
    // A grid of 4 by 4 needs room for 16 models.
    std::copy_n(values, blocks * kModelValues, block_models);
  }
  return kOk;
}
