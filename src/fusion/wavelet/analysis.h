// Wavelet analysis: a separable low-pass filter that keeps every second sample. Only the low band
// is formed, and planes are periodic.
#pragma once

#include <array>
#include <cstdint>

#include "platform/arithmetic.h"
#include "platform/image.h"
#include "platform/result.h"

namespace velmora::wavelet {

// The taps of each wavelet sum to 2^kTapBits.
inline constexpr int kTapBits = 10;

// The place of any index in a periodic run of samples.
constexpr int wrap(int index, int period) { return (index % period + period) % period; }

// Continues a row of `width` pixels periodically, by `margin` pixels on each side.
inline void wrap_margins(int32_t* row, int width, int channels, int margin) {
  const int length = width * channels;
  for (int i = 0; i < margin * channels; ++i) {
    row[-1 - i] = row[length - 1 - i];
    row[length + i] = row[i];
  }
}

// The planes that the wavelets work on: luma alone in a format that is not 4:2:0.
inline int plane_count(const Image& image) {
  return is_yuv420(image.format) ? Planes(image).count() : 1;
}

template <auto kTaps>
void analyse_columns(std::array<const uint8_t*, kTaps.size()> rows, int32_t* __restrict sums,
                     int length) {
  for (int x = 0; x < length; ++x) {
    int32_t sum = 0;
    for (size_t i = 0; i < kTaps.size(); ++i) sum += kTaps[i] * int16_t{rows[i][x]};
    sums[x] = sum;
  }
}

// `sums` starts at the first tap of the first output.
template <auto kTaps, int kChannels>
void analyse_row(const int32_t* __restrict sums, uint8_t* __restrict out, int width) {
  for (int x = 0; x < width; ++x) {
    for (int c = 0; c < kChannels; ++c) {
      int32_t sum = 0;
      for (int i = 0; i < int{kTaps.size()}; ++i)
        sum += kTaps[i] * sums[(2 * x + i) * kChannels + c];
      out[x * kChannels + c] = saturate<uint8_t>(static_cast<int16_t>(sum >> 2 * kTapBits));
    }
  }
}

// Output m has its taps on the samples from 2m + 1 - kTaps.size() / 2 on. Widths are in pixels.
template <auto kTaps, int kChannels>
int analyse_plane(Plane<const uint8_t> fine, Plane<uint8_t> coarse, int32_t* scratch,
                  int scratch_bytes) {
  constexpr int kLength = kTaps.size();
  constexpr int kMargin = kLength / 2;
  if (scratch_bytes < 4 * kChannels * (int64_t{fine.width} + kLength)) return kOutOfMemory;
  if (coarse.empty()) return kOk;
  if (fine.empty() || coarse.width > divide_up(fine.width, 2)) return kInvalidArgument;

  int32_t* const sums = scratch + kMargin * kChannels;
  for (int y = 0; y < coarse.height; ++y) {
    std::array<const uint8_t*, kLength> rows;
    for (int i = 0; i < kLength; ++i)
      rows[i] = fine.row(wrap(2 * y + 1 - kMargin + i, fine.height));
    analyse_columns<kTaps>(rows, sums, fine.width * kChannels);
    wrap_margins(sums, fine.width, kChannels, kMargin);
    analyse_row<kTaps, kChannels>(scratch + kChannels, coarse.row(y), coarse.width);
  }
  return kOk;
}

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
