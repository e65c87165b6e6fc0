/*
 * Sharpens a luma plane in place, or from a second image of equal size, with one of two unsharp
 * masks. ImageSharpen_AfterSR settles the planes, the guide and the sigma and bundles them in a
 * Sharpening, whose two output methods add the amount and radius. Without a guide, the normal-size
 * road needs an intermediate plane, which it sharpens into and then refines from.
 */
#include "driver/after_sharpen.h"

#include <algorithm>

#include "context/context.h"
#include "filter/guided/guided_refine.h"
#include "filter/sharpen/box_unsharp.h"
#include "platform/buffer.h"
#include "platform/progress.h"
#include "platform/result.h"

using namespace velmora;

namespace {

struct Sharpening {
  void* memory;
  Plane<uint8_t> soft;
  Plane<uint8_t> output;  // usually the same plane
  Image* guide;           // null without one
  Progress* progress;

  int normal_output(int sharpen_level) const {
    constexpr int kGuidedAmount = 96, kGuidedRadius = 3;
    if (guide) return sharpen_detail(output, kGuidedAmount, kGuidedRadius);

    constexpr int kRadius = 2, kRefineRadius = 5;
    // A separate plane keeps `soft` intact, since the refinement reads it together with the
    // sharpened one, and `soft` is often the output itself.
    const Buffer<uint8_t> sharp(memory, soft.height, soft.width);
    if (!sharp) return kOutOfMemory;
    // Level 8 gives 8 * 10 + 64 = 144; from level 20 on, the cap of 256 holds.
    const int amount = std::min(sharpen_level * 10 + 64, 256);
    if (const int result = sharpen_detail(sharp.plane(), amount, kRadius)) return result;
    return refine_sharpening(memory, soft, sharp.plane(), output, kRefineRadius);
  }

  int sharpen_detail(Plane<uint8_t> sharp, int amount, int radius) const {
    constexpr int kSigma = 1, kLimit = 30, kThreads = 4;
    return Box_SharpenUSM_Detail_C1(memory, soft.data, soft.width, soft.height, soft.pitch,
                                    sharp.data, sharp.pitch, guide, amount, radius, kSigma, kLimit,
                                    kThreads, progress);
  }

  // The guided radius comes in tripled and is divided as an integer, so 7 gives 2.
  int large_output(int amount, int guided_triple_radius, uint8_t guided_sigma, int threads) const {
    constexpr int kRadius = 4, kSigma = 2, kLimit = 15;
    return Box_SharpenUSM_C1(memory, soft.data, soft.width, soft.height, soft.pitch, output.data,
                             output.pitch, guide, amount,
                             guide ? guided_triple_radius / 3 : kRadius,
                             guide ? guided_sigma : kSigma, kLimit, threads, progress);
  }
};

}  // namespace

int ImageSharpen_AfterSR(void* memory, Image* source, int* usm, Image* destination, Image* guide,
                         int level, int normal, int sharpen, int threads, Progress* progress) {
  const Plane<uint8_t> luma = luma_of(*destination);
  usm[2] = std::clamp(usm[2], 0, 255);
  const auto sigma = static_cast<uint8_t>(level > kMaxMildStrengthLevel ? usm[2] * 3 / 2 : usm[2]);

  // A source that is absent, without a plane or of another size is replaced by the destination's
  // own luma.
  const bool has_source =
      source && source->plane[0] && source->width == luma.width && source->height == luma.height;
  const Sharpening sharpening{memory, has_source ? luma_of(*source) : luma, luma,
                              guide && guide->plane[0] ? guide : nullptr, progress};
  return normal ? sharpening.normal_output(sharpen)
                : sharpening.large_output(usm[0], usm[1], sigma, threads);
}
