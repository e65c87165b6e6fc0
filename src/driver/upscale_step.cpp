/*
 * Wraps the upscaler's three calls, init, run and uninit, into a single step and chooses between
 * its two forms. The whole-factor form serves when the output is an exact multiple of a large
 * enough intermediate, and the free resampling form serves the rest.
 */
#include "driver/upscale_step.h"

#include <velmora/upscaler.h>

#include "platform/result.h"

using namespace velmora;

namespace {

// Below these, the whole-factor form misjudges the factor or has no stripes to work in.
constexpr int kMinWholeFactorWidth = 10;
constexpr int kMinWholeFactorHeight = 16;

// The two forms differ only in their entry points, which come in as template arguments. The handle
// starts as null and is given to uninit even after a failed init, whose result is still the one
// returned.
template <auto init, auto run, auto uninit>
int run_upscaler(void* memory, Image& source, Image& destination) {
  void* handle = nullptr;
  int result = init(memory, &handle, static_cast<int>(source.format), source.width, source.height,
                    destination.width, destination.height);
  _tag_VOR_PARAM param{0.5f, 0.5f};
  if (result == kOk) result = run(handle, &source, &destination, &param);
  uninit(&handle);
  return result;
}

}  // namespace

int vktUpscale_nX(void* memory, Image* source, Image* destination) {
  if (!source || !destination) return kInvalidArgument;
  return run_upscaler<VOR_InitOrvanth_nX, VOR_Orvanth_nX, VOR_UninitOrvanth_nX>(memory, *source,
                                                                                *destination);
}

int velmora::resample(void* memory, Image& source, Image& destination) {
  return run_upscaler<VOR_InitOrvanth, VOR_Orvanth, VOR_UninitOrvanth>(memory, source, destination);
}

int velmora::enlarge(void* memory, Image& intermediate, Image& output, int factor) {
  // Intermediates are rounded up to multiples of 4, so the factor often fails to fit: an output
  // 1000 wide at factor 3 has an intermediate of 336, and 3 * 336 is 1008.
  const bool whole = output.width == factor * intermediate.width &&
                     output.height == factor * intermediate.height &&
                     intermediate.width >= kMinWholeFactorWidth &&
                     intermediate.height >= kMinWholeFactorHeight;
  return whole ? vktUpscale_nX(memory, &intermediate, &output)
               : resample(memory, intermediate, output);
}
