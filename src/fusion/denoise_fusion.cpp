/*
 * Blends a fused image toward a denoised single frame, by an amount that depends on the weight
 * map. The denoised copy is finished in a temporary image before the first write to the fused one,
 * so an early return leaves that intact. Luma is then blended at full resolution, and the chroma
 * of 4:2:0 formats with the map read at every second row.
 */
#include "fusion/denoise_fusion.h"

#include "context/context.h"
#include "filter/denoise/denoise.h"
#include "platform/arithmetic.h"
#include "platform/progress.h"
#include "platform/result.h"

using namespace velmora;

namespace {

constexpr int kMaxMendedWeight = 64;

// The fused image's share, in 256ths, is base + slope * weight. For chroma it passes 256.
struct Share {
  int base;
  int slope;
};
// Luma keeps 64/256 of the fused value at weight 0 and all of it at weight 64, so there is no step
// where blending stops. Chroma goes from 128 through 256 at weight 32 to 384 at weight 64.
constexpr Share kLumaShare{64, 3};
constexpr Share kChromaShare{128, 4};

// Sample (x, y) takes the weight at (step_x * x, step_y * y).
void blend(Plane<uint8_t> fused, Plane<const uint8_t> single, Plane<const uint8_t> weights,
           int step_x, int step_y, Share share) {
  for (int y = 0; y < fused.height; ++y) {
    uint8_t* out = fused.row(y);
    const uint8_t* other = single.row(y);
    const uint8_t* weight = weights.row(step_y * y);
    for (int x = 0; x < fused.width; ++x) {
      if (weight[step_x * x] > kMaxMendedWeight) continue;
      const int kept = share.base + share.slope * weight[step_x * x];
      // A share above 256 pushes the result away from the single frame, so it can leave the byte
      // range: share 384, fused 250 and single 200 give 275, stored as 255.
      out[x] = saturate<uint8_t>(((256 - kept) * other[x] + kept * out[x] + 128) >> 8);
    }
  }
}

}  // namespace

int Image_Multi_Single_Denoise_Fusion(Context* context, Image* fused, Image* single,
                                      uint8_t* weights, int strength, Progress* progress) {
  OwnedImage denoised(context->memory, single->width, single->height, single->format);
  if (!denoised) return denoised.result();
  if (fused->width != denoised->width || fused->height != denoised->height ||
      fused->format != denoised->format) {
    return kInvalidArgument;
  }
  const float threshold = 2 * static_cast<float>(strength);
  const int result =
      vktImgPyramidDenoise_Stripe(context, single, denoised.get(), denoise_rect(*single), threshold,
                                  threshold, kDenoiseChroma, progress);
  if (result != kOk) return result;

  const Plane<const uint8_t> map{weights, fused->width, fused->height, fused->width};
  const Planes out(*fused), other(*denoised);
  blend(out[0], other[0], map, 1, 1, kLumaShare);
  for (int i = 1; is_yuv420(fused->format) && i < out.count(); ++i) {
    // The step across is per byte: interleaved chroma has two bytes for two luma columns and steps
    // by 1, while a separate plane steps by 2.
    blend(out[i], other[i], map, 2 / out.channels(i), 2, kChromaShare);
  }
  return kOk;
}
