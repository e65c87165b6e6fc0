#include "driver/after_sharpen.h"

#include <algorithm>

#include "context/context.h"
#include "filter/guided/guided_refine.h"
#include "filter/sharpen/box_unsharp.h"
#include "filter/sharpen/unsharp.h"
#include "platform/buffer.h"
#include "platform/progress.h"
#include "platform/result.h"

using namespace velmora;

namespace {

struct Sharpening {
  void* memory;
  Plane<uint8_t> soft;
  Plane<uint8_t> sharp;
  Image* guide;  // null without one
  Progress* progress;

  int normal_output(int sharpen_level) const {
    constexpr int kSigma = 1, kLimit = 30, kThreads = 4;
    constexpr int kRefineRadius = 5, kRefineSmoothing = 20;
    const int amount = guide ? 96 : std::min(sharpen_level * 10 + 64, 256);
    const int radius = guide ? 3 : 2;
    const int result = Box_SharpenUSM_Detail_C1(memory, soft.data, soft.width, soft.height,
                                                soft.pitch, sharp.data, sharp.pitch, guide, amount,
                                                radius, kSigma, kLimit, kThreads, progress);
    if (result != kOk || guide) return result;
    return Sharpen_Image_Guide_Refine(memory, soft.data, soft.width, soft.height, soft.pitch,
                                      sharp.data, sharp.pitch, kRefineRadius, kRefineSmoothing);
  }

  int large_output(int amount, int guided_radius, uint8_t guided_sigma, int threads) const {
    constexpr int kUseBox = 0, kLimit = 15;
    return SharpenUSM_C1(memory, soft.data, soft.width, soft.height, soft.pitch, sharp.data,
                         sharp.pitch, guide, amount, guide ? guided_radius : 12,
                         guide ? guided_sigma : 2, kUseBox, kLimit, threads, progress);
  }
};

}  // namespace

int ImageSharpen_AfterSR(void* memory, Image* source, int* usm, Image* destination, Image* guide,
                         int level, int normal, int sharpen, int threads, Progress* progress) {
  const Plane<uint8_t> luma = luma_of(*destination);
  const Buffer<uint8_t> work(memory, luma.height, luma.width);
  if (!work) return kOutOfMemory;

  usm[2] = std::clamp(usm[2], 0, 255);
  const auto sigma = static_cast<uint8_t>(level > kMaxMildStrengthLevel ? usm[2] * 3 / 2 : usm[2]);

  const bool has_source =
      source && source->plane[0] && source->width == luma.width && source->height == luma.height;
  const Sharpening sharpening{memory, has_source ? luma_of(*source) : luma, work.plane(),
                              guide && guide->plane[0] ? guide : nullptr, progress};
  const int result = normal ? sharpening.normal_output(sharpen)
                            : sharpening.large_output(usm[0], usm[1], sigma, threads);
  if (result == kOk) copy_plane(work.plane(), luma);
  return result;
}
