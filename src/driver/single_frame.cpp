/*
 * Denoises and sharpens one frame, and fits it to the destination. An uncropped frame with a
 * destination of the same layout goes straight there. Otherwise a view of the crop is cleaned into
 * a temporary image, which is then resampled. Both ways overwrite the luma of the frame, since the
 * cleaning step borrows it as scratch.
 */
#include "driver/single_frame.h"

#include <algorithm>

#include "driver/upscale_step.h"
#include "filter/denoise/denoise.h"
#include "filter/sharpen/unsharp.h"
#include "platform/arithmetic.h"
#include "platform/result.h"

namespace velmora {
namespace {

constexpr double kThresholdPerStrength = 0.8;

// The median-guarded unsharp mask, which needs room for a 3 x 3 window.
constexpr int kAmount = 32;
constexpr int kRadius = 7;
constexpr int kSigma = 4;
constexpr int kUseMedian = 1;
constexpr int kLimit = 15;
constexpr int kThreads = 4;
constexpr int kMinSharpenSide = 3;

int denoise_and_sharpen(Context& context, Image source, Image& result, Progress& progress) {
  const auto threshold = static_cast<float>(kThresholdPerStrength * context.strengths[0]);
  if (const int failure =
          vktImgPyramidDenoise_Stripe(&context, &source, &result, denoise_rect(source), threshold,
                                      threshold, kDenoiseLumaAndChroma, &progress)) {
    return failure;
  }

  // The sharpening reads from one plane and writes to another, so the denoised luma is copied back
  // over the source and sharpened from there into the result. The source was passed by value, but
  // that copies only the descriptor: the pixels are the frame's.
  const Plane<uint8_t> scratch = luma_of(source), luma = luma_of(result);
  copy_plane(luma, scratch);
  if (std::min(luma.width, luma.height) < kMinSharpenSide) return kOk;
  return SharpenUSM_C1(context.memory, scratch.data, luma.width, luma.height, scratch.pitch,
                       luma.data, luma.pitch, /*mask=*/nullptr, kAmount, kRadius, kSigma,
                       kUseMedian, kLimit, kThreads, &progress);
}

// The crop on a grid of 4 pixels, as far as the frame reaches.
Rect aligned(const Rect& crop, const Image& frame) {
  // A crop from 6 to 16 becomes 4 to 16: the start moves down to 4, and the width of 10 is rounded
  // up to 12.
  const int left = round_down(crop.left, 4), top = round_down(crop.top, 4);
  return {left, top, std::min(left + round_up(width_of(crop), 4), frame.width),
          std::min(top + round_up(height_of(crop), 4), frame.height)};
}

// The pitches must agree as well as the sizes. A destination on the frame's own luma is no twin,
// and takes the way through the temporary image.
bool is_twin(const Image& a, const Image& b) {
  return a.width == b.width && a.height == b.height && a.pitch[0] == b.pitch[0] &&
         a.pitch[1] == b.pitch[1] && a.plane[0] != b.plane[0];
}

}  // namespace

int enhance_single_frame(Context& context, const Image& frame, const ZoomWindow& window,
                         Image& destination, Progress& progress) {
  if (!window.cropped && is_twin(frame, destination)) {
    return denoise_and_sharpen(context, frame, destination, progress);
  }
  if (!is_yuv420(frame.format)) return kInvalidArgument;

  const Image view = view_of(frame, aligned(window.rect, frame));
  OwnedImage clean(context.memory, view.width, view.height, view.format);
  if (!clean) return clean.result();
  if (const int result = denoise_and_sharpen(context, view, *clean, progress)) return result;
  return resample(context.memory, *clean, destination);
}

}  // namespace velmora
