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

// Calls vector(x) for runs of kStep that cover a row, the last overlapping the one before. A row
// shorter than one run gets scalar(x) for every x instead.
template <int kStep, class Vector, class Scalar>
HWY_INLINE void cover_row(int length, Vector vector, Scalar scalar) {
  if (length < kStep) {
    for (int x = 0; x < length; ++x) scalar(x);
    return;
  }
  for (int x = 0; x < length; x += kStep) vector(std::min(x, length - kStep));
}

using Sums = hn::CappedTag<int32_t, 8>;
inline constexpr int kLanes = hn::MaxLanes(Sums());

// A pixel of a row of T, as one lane.
template <class T, int kChannels>
using PixelLane = hwy::UnsignedFromSize<sizeof(T) * kChannels>;

// Taps are applied two rows at a time, as sums of products of neighbouring 16-bit lanes.
template <auto kTaps>
void analyse_columns(std::array<const uint8_t*, kTaps.size()> rows, int32_t* __restrict sums,
                     int length) {
  const Sums d;
  const hn::Repartition<int16_t, Sums> d16;
  const hn::Rebind<uint8_t, decltype(d16)> d8;
  const auto vector = [&](int x) {
    auto low = hn::Zero(d), low_rest = low, high = low, high_rest = low;
    for (size_t i = 0; i < kTaps.size(); i += 2) {
      const auto taps = hn::OddEven(hn::Set(d16, kTaps[i + 1]), hn::Set(d16, kTaps[i]));
      const auto a = hn::LoadU(d8, rows[i] + x), b = hn::LoadU(d8, rows[i + 1] + x);
      const auto first = hn::PromoteTo(d16, hn::InterleaveLower(d8, a, b));
      const auto second = hn::PromoteTo(d16, hn::InterleaveUpper(d8, a, b));
      low = hn::ReorderWidenMulAccumulate(d, first, taps, low, low_rest);
      high = hn::ReorderWidenMulAccumulate(d, second, taps, high, high_rest);
    }
    hn::StoreU(hn::RearrangeToOddPlusEven(low, low_rest), d, sums + x);
    hn::StoreU(hn::RearrangeToOddPlusEven(high, high_rest), d, sums + x + kLanes);
  };
  cover_row<2 * kLanes>(length, vector, [&](int x) {
    sums[x] = 0;
    for (size_t i = 0; i < kTaps.size(); ++i) sums[x] += kTaps[i] * rows[i][x];
  });
}

// `sums` starts at the first tap of the first output. Even pixels take the even taps and odd pixels
// the odd ones, so that an output is the total of two neighbouring pixels.
template <auto kTaps, int kChannels>
void analyse_row(const int32_t* __restrict sums, uint8_t* __restrict out, int width) {
  const Sums d;
  const hn::Repartition<PixelLane<int32_t, kChannels>, Sums> pixels;
  const hn::Rebind<uint8_t, Sums> d8;
  const auto products = [&](int x) {
    auto total = hn::Zero(d);
    for (int i = 0; i < int{kTaps.size()}; i += 2) {
      const auto taps = hn::OddEven(hn::BitCast(pixels, hn::Set(d, kTaps[i + 1])),
                                    hn::BitCast(pixels, hn::Set(d, kTaps[i])));
      total += hn::LoadU(d, sums + x + i * kChannels) * hn::BitCast(d, taps);
    }
    return hn::BitCast(pixels, total);
  };
  const auto vector = [&](int x) {
    const auto low = products(2 * x), high = products(2 * x + kLanes);
    const auto total = hn::BitCast(d, hn::ConcatEven(pixels, high, low)) +
                       hn::BitCast(d, hn::ConcatOdd(pixels, high, low));
    hn::StoreU(hn::DemoteTo(d8, hn::ShiftRight<2 * kTapBits>(total)), d8, out + x);
  };
  cover_row<kLanes>(width * kChannels, vector, [&](int x) {
    const int32_t* const first = sums + 2 * x - x % kChannels;
    int32_t total = 0;
    for (size_t i = 0; i < kTaps.size(); ++i) total += kTaps[i] * first[i * kChannels];
    out[x] = saturate<uint8_t>(total >> 2 * kTapBits);
  });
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
