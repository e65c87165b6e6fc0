/*
 * Fuses a burst of frames into one output image, block by block, with several participants. The
 * entry function checks its arguments, allocates a Workspace for each participant and builds the
 * weights of each level; after that the jobs take block numbers from a shared WorkQueue. For each
 * block, fuse_block warps a bordered window of the frames into the participant's own buffers and
 * then fuses them into a view of the output. Cancellation is checked between these stages, and
 * failures travel back as result codes.
 */
#include "fusion/multi_scale.h"

#include "fusion/block_grid.h"
#include "fusion/borders.h"
#include "fusion/pyramid_fusion.h"
#include "platform/work_queue.h"
#include "platform/workers.h"
#include "warp/model.h"

using namespace velmora;

namespace {

// Each participant gets a Workspace of its own, so this number also multiplies the memory held
// during a call.
constexpr int kParticipants = 9;
constexpr float kMinStrength = 10;
constexpr double kMinFrozenScale = 0.75;  // of the output's width to the frames'

// Halved from level to level, as the noise is.
int smoothing_of_level(float strength, int level) {
  const int finest = truncate_to_int(0.5f + 5 * strength);
  if (level == 0) return finest;
  // Strength 10 gives 50 at level 0, then 25, 13, 6 and 3; from level 5 on the floor of 3 holds.
  // Level 0 returns earlier because its shift by level - 1 would be negative.
  return std::max<int>(3, (int64_t{finest} + (1 << (level - 1))) >> level);
}

// All that one participant writes, sized for the largest block.
class Workspace {
 public:
  // Passes back what allocate was given. It also runs for a Workspace that allocate did not reach
  // because an earlier one failed; the pointer and the numbers are then zero.
  ~Workspace() { FreeMSFusionMemory(memory_, count_, top_, &fusion); }

  int allocate(void* memory, const Image& output, int count, int grid, int top) {
    // Stored before the first allocation, so that the destructor has the right arguments even if
    // that fails.
    memory_ = memory;
    count_ = count;
    top_ = top;
    const int result = AllocMSFusionMemory(memory, output.width, output.height, output.format,
                                           count, kBlocksPerSide, top, &fusion);
    if (result != kOk) return result;
    // Comes second because it reads the padded size from fusion, which the call above receives to
    // fill.
    return blocks.allocate(memory, count, fusion.padded_width, fusion.padded_height, output.format,
                           int64_t{grid} * grid * model_size(kHomographyWarp));
  }

  BlockFrames blocks;
  _tag_MSFUSIONMEMORY fusion{};

 private:
  void* memory_ = nullptr;
  int count_ = 0;
  int top_ = 0;
};

// Between the jobs of one call only the workspace differs; what the other pointers lead to is
// shared.
struct _tag_MSFUSIONTHREAD {
  int result = kOk;
  Image* output;
  Image* weight_map;
  Image** frames;
  float** models;
  int grid;
  float** block_models;
  int* flags;
  const Rect* crop;
  __tag_FUSE_WEIGHT* weights;
  int noise;
  int reference;
  int count;
  int top;
  int warp_mode;
  Workspace* workspace;
  WorkQueue* queue;
  Progress* progress;

  int run() const {
    return queue->drain([this](int number) { return fuse_block(number); });
  }

  int fuse_block(int number) const {
    const Rect block = block_of(output->width, output->height, number);
    if (is_empty(block)) return kOk;

    // A window grows to a multiple of 4 on the side where there is image.
    const int border = block_border(top);
    const auto padding = [](int size) { return round_up(size, kBlockMultiple) - size; };
    // If the multiple is 4, a block 101 wide counts as 104, and one side gets 3 columns more than
    // the other.
    const Borders borders{border + padding(width_of(block)), border,
                          border + padding(height_of(block)), border};
    if (const int failure = warp({block.left - borders.left, block.top - borders.top,
                                  block.right + borders.right, block.bottom + borders.bottom})) {
      return failure;
    }
    if (cancelled(progress)) return kCancelled;

    Image fused = view_of(*output, block);
    // Stays without a plane if there is no weight map; its address is passed on either way.
    Image map{};
    if (weight_map && weight_map->plane[0]) map = grey_image(luma_of(*weight_map).crop(block));
    return multi_scale_image_fusion_weighted_sum(
        workspace->blocks.images(), &fused, &workspace->fusion, &map, border, weights, reference,
        count, top, noise, borders.sides().data(), number, nullptr, 0, progress);
  }

  // Brings a window of the output from every frame into its block.
  int warp(const Rect& window) const {
    const Zoom across = zoom_across(*crop, *frames[0], *output);
    const Zoom down = zoom_down(*crop, *frames[0], *output);
    BlockFrames& blocks = workspace->blocks;
    blocks.set_size(width_of(window), height_of(window));

    if (grid == 1) {
      // At a frame width of 4000, outputs narrower than 3000 take kInterpolatedCorners, and 3000
      // itself takes kFrozenDivisor.
      const bool shrinks = output->width < kMinFrozenScale * frames[0]->width;
      const int variant = shrinks ? kInterpolatedCorners : kFrozenDivisor;
      // The matrices depend on the window's corner, so they are computed anew for each block
      // before the warp reads them.
      local_matrixs_compute(models, blocks.matrices(), count, across.scale(), down.scale(),
                            across(window.left), down(window.top), kHomographyWarp);
      return ImageS_local_block_warp(frames, blocks.images(), blocks.matrices(), reference, count,
                                     warp_mode, kHomographyWarp, block_border(top), noise, variant);
    }
    // The flags and the progress are handed on just in this branch; the warp for a single model
    // gets neither.
    local_flow_matrixs_compute(block_models, blocks.matrices(), grid, count, across.scale(),
                               down.scale(), across(window.left), down(window.top),
                               kHomographyWarp);
    return ImageS_local_block_flow_warp(frames, blocks.images(), grid, blocks.matrices(), reference,
                                        count, across.scale(), down.scale(), window.left,
                                        window.top, output->width, output->height, warp_mode,
                                        kHomographyWarp, block_border(top), noise, flags, progress);
  }
};

}  // namespace

void* thread_image_block_fusion(void* job) { return run_job<_tag_MSFUSIONTHREAD>(job); }

int Multi_Image_Multi_Scale_Fusion_Weighted_Sum(void* memory, Context* /*context*/, Image** frames,
                                                Image* output, Image* weight_map, float** models,
                                                int grid, float** block_models, int reference,
                                                int count, Rect* crop, int warp_mode, int levels,
                                                const float* /*strengths*/, int* flags,
                                                float strength, Progress* progress) {
  if (const int result = check_burst(*output, reference, count)) return result;
  if (grid < 1) return kInvalidArgument;
  const int top = std::clamp(levels, 0, kMaxTopLevel);
  // Written so that a NaN also becomes kMinStrength, since a comparison with it is false.
  strength = strength > kMinStrength ? strength : kMinStrength;

  // Declared ahead of the weights and the queue, so it is destroyed after them, and an early
  // return runs the destructors as well.
  std::array<Workspace, kParticipants> workspaces;
  for (Workspace& workspace : workspaces) {
    if (const int result = workspace.allocate(memory, *output, count, grid, top)) return result;
  }
  OwnedWeights weights(memory);
  // The highest level's index is top, so top + 1 sets of weights are built, and they must be
  // complete before a job uses them.
  for (int level = 0; level <= top; ++level) {
    if (const int result = weights.build(level, smoothing_of_level(strength, level))) return result;
  }
  if (cancelled(progress)) return kCancelled;

  WorkQueue queue(kBlockCount);
  if (!queue) return kEventFailed;
  // The jobs point at locals of this function, so it may return only when the workers are done
  // with them. The noise is the strength cut to a whole number, without the factor 5 that the
  // weights have.
  const auto make_job = [&](int participant) {
    return _tag_MSFUSIONTHREAD{.output = output,
                               .weight_map = weight_map,
                               .frames = frames,
                               .models = models,
                               .grid = grid,
                               .block_models = block_models,
                               .flags = flags,
                               .crop = crop,
                               .weights = weights.get(),
                               .noise = truncate_to_int(strength),
                               .reference = reference,
                               .count = count,
                               .top = top,
                               .warp_mode = warp_mode,
                               .workspace = &workspaces[participant],
                               .queue = &queue,
                               .progress = progress};
  };
  return run_workers(thread_image_block_fusion, kParticipants, make_job, Caller::kRunsFirstJob);
}
