// VKT_Enhancement: checks a call, derives its settings, and sends it along its route.
#include <algorithm>
#include <atomic>

#include <velmora/enhancement.h>

#include "align/preprocess.h"
#include "driver/core.h"
#include "driver/handle.h"
#include "driver/packed_burst.h"
#include "driver/route.h"
#include "driver/upscale_step.h"
#include "driver/validation.h"
#include "filter/denoise/denoise.h"
#include "platform/progress.h"
#include "platform/result.h"

using namespace velmora;

namespace {

constexpr int kMaxSharpenLevel = 35;
constexpr int kMaxPreSharpenLevel = 16;
constexpr int kMaxFullDetectionArea = 10485760;
constexpr float kHighIso = 800.0f;
constexpr float kDefaultIso = 400.0f;
constexpr int kMaxGentleStrengthLevel = 4;

constexpr float kChromaThreshold = 20.0f;  // of the denoise around the upscaler

// Stands between the stages and the host's callback. Once that has asked to stop, every later poll
// of every worker gets the same answer.
class CancelLatch {
 public:
  explicit CancelLatch(const Progress& host) : host_(host) {}

  // The result points at this object, so the latch must stay in place for as long as a stage may
  // poll. Without a host callback the stages get none either.
  Progress progress() { return {host_.callback ? poll : nullptr, this}; }
  bool tripped() const { return tripped_; }

 private:
  // The progress figures of the stages are ignored. Once tripped, the latch answers by itself and
  // does not ask the host again; a non-zero return means stop.
  static int32_t poll(int32_t, int32_t, void* self) {
    auto& latch = *static_cast<CancelLatch*>(self);
    if (!latch.tripped_ && cancelled(&latch.host_)) latch.tripped_ = true;
    return latch.tripped_;
  }

  Progress host_;
  // Atomic because several workers may poll at the same time.
  std::atomic<bool> tripped_ = false;
};

// Must run before set_noise_settings and set_sharpening, which read the sizes and flags set here.
// Packed YUYV is recorded as NV12 because the frames are presented as two planes by the time the
// stages see them.
void set_geometry(Context& context, const Image& frame, const Image& output,
                  const ZoomWindow& window) {
  context.format =
      frame.format == VELMORA_FORMAT_YUYV ? uint32_t{VELMORA_FORMAT_NV12} : frame.format;
  context.frame_width = frame.width;
  context.frame_height = frame.height;
  context.output_area = output.width * output.height;
  context.normal_size_output = context.output_area <= kMaxNormalOutputArea;
  context.crop_active = window.cropped;
  context.crop_area = width_of(window.rect) * height_of(window.rect);
  // A crop of 4000 x 3000 is 12,000,000 pixels and gets scale 4; one of 3000 x 3000 stays at 1.
  context.detection_scale = context.crop_area > kMaxFullDetectionArea ? 4 : 1;
}

// An ISO of exactly 800 already counts as high noise and gives three fusion levels. The flow scale
// of 4 further needs an uncropped output of the frame's own size; a crop or a resize brings it
// back to 1.
void set_noise_settings(Context& context, const Image& output, float iso) {
  const bool high_noise = iso >= kHighIso;
  const bool scaled = context.crop_active || output.width != context.frame_width ||
                      output.height != context.frame_height;
  context.noise_mode = !high_noise ? kLowNoise : scaled ? kHighNoiseScaled : kHighNoiseUnscaled;
  context.flow_scale = context.noise_mode == kHighNoiseUnscaled ? 4 : 1;
  context.fusion_level_count = high_noise ? 3 : 1;
}

// Level 8 gives (8 + 8) * 4 = 64. The amount before the fusion stops growing at level 16, with 96,
// while the one after it goes on to 172 at level 35. Normal-size outputs leave `after_sharpen` as
// it was, since their sharpening works from the level itself.
void set_sharpening(Context& context, int level) {
  constexpr int kGuidedRadius = 7, kGuidedSigma = 4;
  const auto amount_for = [](int sharpen_level) { return (sharpen_level + 8) * 4; };
  context.sharpen_level = level;
  context.normal_size_sharpening = context.normal_size_output;
  context.pre_sharpen_on = true;
  context.pre_sharpen_amount = amount_for(std::min(level, kMaxPreSharpenLevel));
  if (!context.normal_size_output) {
    context.after_sharpen = {amount_for(level), kGuidedRadius, kGuidedSigma};
  }
}

// One enhancement call.
struct Call {
  Context& context;
  _tag_VKT_INPUTINFO& input;
  Image& output;
  _tag_VKT_PARAM& param;
  Progress progress;

  // Everything that can refuse the call comes before the conversion, which changes the frames.
  int run() {
    if (const int result = validate_images(context, input, output)) return result;
    // The clamped levels are written back to the host's parameters, which the core reads again
    // later.
    param.strength_level = std::clamp(param.strength_level, 0, kMaxStrengthLevel);
    param.sharpen_level = std::clamp(param.sharpen_level, 0, kMaxSharpenLevel);
    // Clears what a cancel in an earlier call on this handle may have left.
    context.cancelled = false;

    const ZoomWindow window(param.crop, *input.frame[0]);
    set_geometry(context, *input.frame[0], output, window);
    set_noise_settings(context, output, param.iso);
    set_sharpening(context, param.sharpen_level);
    // Comes after the noise settings, which are already derived from the host's ISO. With ISO
    // 1600, a large output and strength 4, the fusion keeps its three levels while later readers
    // of `param` find 400.
    if (!context.normal_size_output && param.strength_level <= kMaxGentleStrengthLevel) {
      param.iso = kDefaultIso;
    }

    // The core is asked about the route's size, which is that of the intermediate and not of the
    // output when there is an upscale.
    const std::optional<Route> route = choose_route(window, output.width, output.height);
    if (!route || !core_serves(window, route->width, route->height)) return kUnsupported;

    // A packed output is written as two planes and packed again once the stages have succeeded.
    // After a failure, VKT_Enhancement puts the descriptors back.
    if (output.format != VELMORA_FORMAT_YUYV) return follow(*route);
    if (const int result = vktInput_Img_Color_Convert(context.memory, &context, &input, &output)) {
      return result;
    }
    if (const int result = follow(*route)) return result;
    return vktDst_Img_Color_InvConvert(context.memory, &context, &output);
  }

  // With factor 1 the core writes straight into the output. Otherwise it fills an intermediate,
  // and the output's size decides whether the chroma denoise runs after the enlargement or before
  // it.
  int follow(const Route& route) {
    if (route.factor == 1) return run_core(output);
    return context.normal_size_output ? upscale_then_denoise(route) : denoise_then_upscale(route);
  }

  int run_core(Image& destination) {
    const int result = vktEnhancement(&context, &input, &destination, &param, progress.callback,
                                      progress.user_data);
    // Turned off for what follows the core in this call; set_sharpening turns it on again in the
    // next.
    if (result == kOk && context.normal_size_output) context.pre_sharpen_on = false;
    return result;
  }

  // Works in place: the callers go on with the same image.
  int denoise_chroma(Image& image, const Rect& rect) {
    return vktImgPyramidDenoise_Stripe(&context, &image, /*destination=*/nullptr, rect,
                                       kChromaThreshold, kChromaThreshold, kDenoiseChroma,
                                       &progress);
  }

  int upscale_then_denoise(const Route& route) {
    OwnedImage small(context.memory, route.width, route.height, output.format);
    if (!small) return small.result();
    if (const int result = run_core(*small)) return result;
    if (const int result = enlarge(context.memory, *small, output, route.factor)) {
      return result;
    }
    return denoise_chroma(output, {0, 0, output.width, output.height});
  }

  int denoise_then_upscale(const Route& route) {
    // With the frame's pitches, a single frame of the intermediate's size needs no resampling.
    const Image& frame = *input.frame[0];
    // Both sides must match: a frame of 4000 x 3000 needs an output of exactly 8000 x 6000.
    const bool doubled = output.width == 2 * frame.width && output.height == 2 * frame.height;
    OwnedImage small(context.memory, route.width, route.height, output.format,
                     doubled ? frame.pitch[0] : 0, doubled ? frame.pitch[1] : 0);
    if (!small) return small.result();
    if (const int result = run_core(*small)) return result;
    if (const int result = denoise_chroma(*small, denoise_rect(*small))) return result;
    return enlarge(context.memory, *small, output, route.factor);
  }
};

}  // namespace

int32_t VKT_Enhancement(void* handle, _tag_VKT_INPUTINFO* input, Image* output,
                        _tag_VKT_PARAM* param, VelmoraProgressCallback callback, void* user_data) {
  Context* context = context_of(handle);
  if (!context || !input || !output || !param) return kInvalidArgument;
  if (input->frame_count < 1 || input->frame_count > kMaxFrames) return kInvalidArgument;

  // Declared before the call and outlives it, since the call's progress holds a pointer to this
  // latch.
  CancelLatch latch({callback, user_data});
  Call call{*context, *input, *output, *param, latch.progress()};
  // Failures come back as a result and not as an early return, so the cleanup below runs for them
  // too.
  const int result = guarded([&] { return call.run(); });

  // A call that is refused has not joined the preprocess workers, which read the backups.
  vktWait_VKT_PreProcess(context, kMaxFrames);
  for (std::vector<ivx::Mat>& pyramid : context->pyramids) pyramid.clear();
  // Copies the backups over the descriptors before dropping them. After a successful packed call
  // the output already has its own descriptor back, and this writes the same one again.
  restore_descriptors(*context, *input, *output);
  release_secondary_memory(*context);
  // A stop asked for by the host outranks whatever the stages returned, even a success.
  return latch.tripped() ? kCancelled : result;
}
