/*
 * Runs an unsharp mask in place over the luma of the same region in each frame and leaves the
 * chroma alone. The strength level picks a mild or a strong setting, which differ in radius and
 * limit. The first failure ends the loop, so the frames before it stay sharpened.
 */
#include "driver/pre_sharpen.h"

#include <algorithm>
#include <cmath>

#include "filter/sharpen/box_unsharp.h"
#include "platform/arithmetic.h"
#include "platform/result.h"

namespace velmora {
namespace {

constexpr float kMaxShrink = 3.0f;
constexpr int kSigma = 4;

// The box shrinks with the zoom, so that halos stay narrow in the output.
int box_radius(bool mild, float ratio) {
  // Before the cap, a ratio of 1 gives 21 / 3 = 7 when mild and 14 / 3 = 4 otherwise; a ratio of 4
  // gives 7 / 3 = 2 in both cases.
  const int reach = mild ? round_to_int(static_cast<double>(21.0f / std::min(ratio, kMaxShrink)))
                         : round_to_int(14.0f / std::min(std::sqrt(ratio), kMaxShrink));
  return std::min(reach / 3, kMaxUnsharpRadius);
}

}  // namespace

int pre_sharpen(const Context& context, std::span<Image* const> frames, const Rect& region,
                int output_width) {
  const bool mild = context.strength_level <= kMaxMildStrengthLevel;
  const int radius = box_radius(mild, static_cast<float>(output_width * (1.0 / width_of(region))));
  const int limit = context.sharpen_level + (mild ? 15 : 10);

  for (const Image* frame : frames) {
    const Plane<uint8_t> luma = luma_of(*frame).crop(region);
    if (const int result =
            Box_SharpenUSM_C1(context.memory, luma.data, luma.width, luma.height, luma.pitch,
                              luma.data, luma.pitch, /*mask=*/nullptr, context.pre_sharpen_amount,
                              radius, kSigma, limit, context.worker_count, /*progress=*/nullptr)) {
      return result;
    }
  }
  return kOk;
}

}  // namespace velmora
