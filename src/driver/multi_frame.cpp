/*
 * Aligns a burst, pre-sharpens it and fuses it into one image by the given fusion type.
 * SuperRes_AModel checks the arguments and runs one Sequence, whose steps share the frames'
 * models: the alignment fills them, and the ghost search and the fusion read them. The first
 * failing step ends the run, and the secondary memory is released whatever the result.
 */
#include "driver/multi_frame.h"

#include <algorithm>
#include <array>
#include <span>

#include "align/alignment.h"
#include "driver/handle.h"
#include "driver/pre_sharpen.h"
#include "driver/zoom_window.h"
#include "fusion/ghost/ghost_map.h"
#include "fusion/merge/median_merge.h"
#include "fusion/multi_scale.h"
#include "fusion/single_scale.h"
#include "platform/progress.h"
#include "platform/result.h"
#include "warp/model.h"

using namespace velmora;

namespace {

// One homography serves a small crop; anything larger gets a grid of them.
constexpr int kMaxGlobalModelArea = 3145728;
// Blocks per side, so 144 block models for each frame.
constexpr int kGridSize = 12;

constexpr uint8_t kGhostThreshold = 16;  // in grey levels

constexpr int kModelSize = model_size(kHomographyWarp);
constexpr std::array<float, kModelSize> kIdentity{1, 0, 0, 0, 1, 0, 0, 0, 1};

// Each frame's global model and its block models, all the identity to begin with.
class Models {
 public:
  // One row per frame: the global model first, then the blocks. A grid of 12 makes 1 + 144 = 145
  // models of nine values, which is 1305 floats a row.
  Models(void* memory, int count, int grid)
      : storage_(memory, count, (1 + grid * grid) * kModelSize) {
    if (!storage_) return;
    // The remainder works across rows because a row holds a whole number of models, so each row
    // starts at element 0 of the identity.
    for (int i = 0; i < storage_.size(); ++i) storage_[i] = kIdentity[i % kModelSize];
    for (int i = 0; i < count; ++i) {
      global[i] = storage_.row(i);
      blocks[i] = global[i] + kModelSize;
    }
  }

  explicit operator bool() const { return static_cast<bool>(storage_); }

  // Both point into `storage_` and live as long as it does; entries past the frame count stay
  // null.
  PerFrame<float*> global{};
  PerFrame<float*> blocks{};

 private:
  Buffer<float> storage_;
};

// The state of one pass along the road.
struct Sequence {
  Context& context;
  Image** frames;
  int count;
  int reference;
  ZoomWindow window;
  Progress progress;

  // These initializers run in order of declaration: `models` is sized by `grid`, so `grid` has to
  // stay above it.
  Rect crop = window.crop();
  // A crop of 2000 x 1500 is 3,000,000 pixels and gets a single block. An uncropped frame gets the
  // full grid, however small it is.
  int grid = context.crop_active && context.crop_area <= kMaxGlobalModelArea ? 1 : kGridSize;
  Models models{context.memory, count, grid};
  PerFrame<int> status{};

  // For the median merge only.
  Buffer<uint16_t> ghost_bits{};
  Image ghost_map{};
  // Points at this object's own `ghost_map`, so a copied Sequence would still refer to the first
  // one's map. The other entries are null.
  PerFrame<Image*> ghost_maps{&ghost_map};

  int run(Image& destination, Image* weight_map, int fusion_type) {
    if (!models) return kOutOfMemory;
    if (const int result = align()) return result;
    // Before the sharpening, which would raise noise toward the threshold.
    if (const int result = fusion_type == kMedianMerge ? find_ghosts() : kOk) return result;

    // Rewrites the frames themselves, so it has to follow the alignment too, which is meant to see
    // them unsharpened.
    if (context.pre_sharpen_on && context.sharpen_level >= 1) {
      const std::span<Image* const> burst(frames, count);
      if (const int result = pre_sharpen(context, burst, window.rect, destination.width)) {
        return result;
      }
    }
    if (!destination.plane[0]) {
      if (const int result =
              AllocOffscreenMemory(context.memory, destination.width, destination.height,
                                   destination.format, &destination, 0, 0)) {
        return result;
      }
    }
    return fuse(destination, weight_map, fusion_type);
  }

  int align() {
    // The starting status of every frame, in place before the alignment gets the array.
    status.fill(kSmallShift);
    if (const int result = Do_Multi_Images_Alignment(&context, frames, models.global.data(), grid,
                                                     models.blocks.data(), count, status.data(),
                                                     reference, &crop, &progress)) {
      return result;
    }
    // A single block covers the whole crop, so it takes over the global model. Without the copy
    // the multi-scale fusion would still read the identity there.
    if (grid == 1) {
      for (int i = 0; i < count; ++i) std::copy_n(models.global[i], kModelSize, models.blocks[i]);
    }
    return kOk;
  }

  int find_ghosts() {
    const Image& frame = *frames[0];
    // A row holds as many 16-bit entries as the luma pitch has bytes, so the buffer is twice as
    // large as the grey view laid over it.
    ghost_bits = Buffer<uint16_t>(context.memory, frame.height, frame.pitch[0]);
    if (!ghost_bits) return kOutOfMemory;
    // Pixels that the ghost search does not write then read as zero.
    ghost_bits.fill(0);
    ghost_map = grey_image(
        {reinterpret_cast<uint8_t*>(ghost_bits.data()), frame.width, frame.height, frame.pitch[0]});
    const int result = CalcGhostMap(&context, frames, count, reference, models.global.data(),
                                    kGhostThreshold, ghost_maps.data(), &crop, &progress);
    // Gives the memory back before the fusion begins, on a failure as well. The pointer becomes
    // null, so the release at the end of the run does not free it twice.
    release_secondary_memory(context);
    return result;
  }

  // The multi-scale fusion takes the block models, the alignment status and the weight map; the
  // other two work from the global models alone. The single-scale call gets no progress, so it has
  // no means to notice a cancel.
  int fuse(Image& destination, Image* weight_map, int fusion_type) {
    switch (fusion_type) {
      case kMultiScaleFusion:
        return Multi_Image_Multi_Scale_Fusion_Weighted_Sum(
            context.memory, &context, frames, &destination, weight_map, models.global.data(), grid,
            models.blocks.data(), reference, count, &crop, context.noise_mode,
            context.fusion_level_count, context.strengths.data(), status.data(),
            context.strengths.back(), &progress);
      case kSingleScaleFusion:
        return Multi_Image_Fusion_Weighted_Sum(&context, frames, &destination, models.global.data(),
                                               reference, count, &crop, context.strengths.data(),
                                               context.strengths.back());
      case kMedianMerge:
        return DoMedianShiftAdd(&context, frames, count, models.global.data(), ghost_maps.data(),
                                reference, &destination, &crop, context.worker_count, &progress);
      default: return kOk;
    }
  }
};

}  // namespace

int SuperRes_AModel(Context* context, Image** frames, int count, int reference, Image* destination,
                    Image* weight_map, int fusion_type, Rect* crop, Progress* progress) {
  // Comes first because the window below reads frame 0. `reference` is a position in the array
  // passed in, which may differ from the index in the host's burst.
  if (count < 1 || count > kMaxFrames || reference < 0 || reference >= count) {
    return kInvalidArgument;
  }
  const ZoomWindow window(crop ? *crop : Rect{}, *frames[0]);
  Sequence sequence{*context, frames, count, reference, window, progress ? *progress : Progress{}};
  const int result = sequence.run(*destination, weight_map, fusion_type);
  // Records the cancel in the context as well; the entry clears it when the next call starts.
  if (result == kCancelled) context->cancelled = true;
  release_secondary_memory(*context);
  return result;
}
