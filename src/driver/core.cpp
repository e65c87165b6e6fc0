/*
 * Turns a burst into one image: it scores the frames, settles the reference, drops the frames that
 * are not sharp enough, and takes the single-frame or the multi-frame road. The steps hand their
 * findings on through the context, so their order is fixed: the selection reads the scores that
 * choose_reference leaves there. Both roads write into the caller's destination, and the
 * multi-frame one then sharpens it in place.
 */
#include "driver/core.h"

#include <algorithm>
#include <array>

#include "align/preprocess.h"
#include "align/reference_choice.h"
#include "driver/after_sharpen.h"
#include "driver/frame_selection.h"
#include "driver/multi_frame.h"
#include "driver/route.h"
#include "driver/single_frame.h"
#include "platform/progress.h"
#include "platform/result.h"

using namespace velmora;

namespace {

constexpr int kDefaultFusionCount = 5;
constexpr std::array<float, kMaxStrengthLevel + 1> kStrengths{0,  3,   5,   10,  20, 35,
                                                              60, 100, 160, 230, 320};

// The fusion's workers would read a frame that other workers are already overwriting.
bool overwrites_its_burst(const _tag_VKT_INPUTINFO& input, const Image& destination) {
  // A match of the first planes' addresses is what counts as the same image. A burst of one frame
  // is let through.
  return input.frame_count > 1 &&
         std::any_of(input.frame, input.frame + input.frame_count,
                     [&](const Image* frame) { return frame->plane[0] == destination.plane[0]; });
}

// The burst is scored even where the host names the reference: the selection needs the scores.
int choose_reference(Context& context, _tag_VKT_INPUTINFO& input, int named, int& reference) {
  // Resets the usable flags that an earlier call may have cleared, then joins the preprocess
  // workers before the scoring starts.
  context.frame_count = input.frame_count;
  std::fill_n(context.usable.begin(), input.frame_count, true);
  if (context.preprocess_on) vktWait_VKT_PreProcess(&context, input.frame_count);

  // An index outside the burst, such as the default -10, asks for a choice. For a named frame the
  // scorer gets no place to write its own pick, so the host's index stands.
  const bool is_named = named >= 0 && named < input.frame_count;
  if (is_named) reference = named;
  return vktRefImageSelect(&context, input.frame, input.frame_count,
                           is_named ? nullptr : &reference, /*weakest=*/nullptr);
}

Selection keep_frames(Context& context, int reference) {
  const int limit = context.fusion_count > 0 ? context.fusion_count : kDefaultFusionCount;
  const Selection kept = select_frames(context.sharpness, context.frame_count, reference, limit);
  // Leads from a position among the kept frames back to the burst's index; it is all zeros without
  // preprocessing.
  context.kept_frame_map = context.preprocess_on ? kept.indices : PerFrame<int>{};
  for (int i = 0; i < context.frame_count; ++i) {
    if (kept.holds(i)) continue;
    // In a burst longer than the limit, dropped frames keep their flag and lose just their
    // pyramids.
    if (context.frame_count <= limit) context.usable[i] = false;
    context.pyramids[i].clear();
  }
  return kept;
}

// Packs the kept frames into a dense array, so the reference goes along as its position in that
// array and not as its index in the burst.
int enhance_frames(Context& context, const _tag_VKT_INPUTINFO& input, const Selection& kept,
                   Rect crop, Image& destination, int sharpen_level, Progress& progress) {
  PerFrame<Image*> frames{};
  for (int i = 0; i < kept.count; ++i) frames[i] = input.frame[kept.indices[i]];

  // Without a plane, it tells the sharpening that there is no guide.
  Image no_weight_map{};
  if (const int result =
          SuperRes_AModel(&context, frames.data(), kept.count, kept.reference_position,
                          &destination, &no_weight_map, kMultiScaleFusion, &crop, &progress)) {
    return result;
  }
  return ImageSharpen_AfterSR(context.memory, &destination, context.after_sharpen.data(),
                              &destination, &no_weight_map, context.strength_level,
                              context.normal_size_sharpening, sharpen_level, context.worker_count,
                              &progress);
}

}  // namespace

int vktEnhancement(void* handle, _tag_VKT_INPUTINFO* input, Image* destination,
                   _tag_VKT_PARAM* param, VelmoraProgressCallback callback, void* user_data) {
  if (!handle || !input || !destination || !param) return kInvalidArgument;
  if (input->frame_count < 1 || input->frame_count > kMaxFrames) return kInvalidArgument;
  Context& context = *static_cast<Context*>(handle);
  Progress progress{callback, user_data};

  const ZoomWindow window(param->crop, *input->frame[0]);
  context.crop_active = window.cropped;
  if (!core_serves(window, destination->width, destination->height) ||
      overwrites_its_burst(*input, *destination)) {
    return kUnsupported;
  }

  // An alias of the host's field, so the chosen index is also reported back. The exchange passes
  // on the old value and leaves 0 there until a choice is written.
  int& reference = param->reference_index;
  if (const int result =
          choose_reference(context, *input, std::exchange(reference, 0), reference)) {
    return result;
  }
  if (cancelled(&progress)) return kCancelled;

  context.strength_level = std::clamp(param->strength_level, 0, kMaxStrengthLevel);
  context.strengths.fill(kStrengths[context.strength_level]);

  const Selection kept = keep_frames(context, reference);
  // The selection never drops the reference, so a single kept frame is the reference.
  if (kept.count == 1) {
    return enhance_single_frame(context, *input->frame[reference], window, *destination, progress);
  }
  return enhance_frames(context, *input, kept, window.crop(), *destination, param->sharpen_level,
                        progress);
}
