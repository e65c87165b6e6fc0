// Wavelet analysis: a separable low-pass filter that keeps every second sample. Only the low band
// is formed, and planes are periodic.
#pragma once

#include <array>
#include <cstdint>

#include "platform/arithmetic.h"
#include "platform/image.h"
#include "platform/result.h"
#include "platform/simd.h"

namespace velmora::wavelet {

// The taps of each wavelet sum to 2^kTapBits.
inline constexpr int kTapBits = 10;

// The place of any index in a periodic run of samples.
constexpr int wrap(int index, int period) {
  return index >= 0 && index < period ? index : (index % period + period) % period;
}

// The planes that the wavelets work on: luma alone in a format that is not 4:2:0.
inline int plane_count(const Image& image) {
  return is_yuv420(image.format) ? Planes(image).count() : 1;
}

using Sums = hn::CappedTag<int32_t, 8>;
using Words = hn::Repartition<int16_t, Sums>;
using Bytes = hn::Rebind<uint8_t, Words>;
inline constexpr int kLanes = hn::MaxLanes(Sums());

// Turns a run of pixels into pairs of neighbouring samples of one channel, and back.
template <int kChannels>
HWY_INLINE hn::Vec<Bytes> pair_up(hn::Vec<Bytes> bytes) {
  static constexpr uint8_t kOrder[] = {0, 2, 1, 3, 4, 6, 5, 7, 8, 10, 9, 11, 12, 14, 13, 15};
  return kChannels == 1 ? bytes : hn::TableLookupBytes(bytes, hn::LoadU(Bytes(), kOrder));
}

// These are passed as values: a product with a constant would become a slower chain of shifts.
template <size_t kLength>
using Taps = std::array<int16_t, kLength>;

// Output m has its taps on the samples from 2m + 1 - kLength / 2 on. Widths are in pixels. The
// scratch that the interface asks for is only checked.
template <int kChannels, size_t kLength>
int analyse_plane(Taps<kLength> taps, Plane<const uint8_t> fine, Plane<uint8_t> coarse,
                  int scratch_bytes);

// Passes each plane of an image to the exported routine for its number of channels.
template <class Routine>
int analyse_image(const Image& source, const Image& destination, Routine one_channel,
                  Routine two_channels, int32_t* scratch, int scratch_bytes) {
  const Planes fine(source), coarse(destination);
  for (int i = 0; i < plane_count(source); ++i) {
    const int channels = fine.channels(i);
    const int result = (channels == 1 ? one_channel : two_channels)(
        fine[i].data, coarse[i].data, fine[i].width / channels, fine[i].height, fine[i].pitch,
        coarse[i].width / channels, coarse[i].height, coarse[i].pitch, scratch, scratch_bytes);
    if (result != kOk) return result;
  }
  return kOk;
}

}  // namespace velmora::wavelet
