// Wavelet synthesis: a plane of twice the size from a low band alone. Where the band has no
// samples it counts as `bias`, and it is periodic over half the fine plane.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>

#include "fusion/wavelet/analysis.h"
#include "platform/row_loops.h"

namespace velmora::wavelet {

// Continues a row of `width` pixels periodically, by `margin` pixels on each side.
inline void wrap_margins(int32_t* row, int width, int channels, int margin) {
  const int length = width * channels;
  for (int i = 0; i < margin * channels; ++i) {
    row[-1 - i] = row[length - 1 - i];
    row[length + i] = row[i];
  }
}

// The taps by which one fine sample takes the coarse samples m - 1, m and m + 1.
struct Phase {
  int16_t before;
  int16_t at;
  int16_t after;

  constexpr int gain() const { return before + at + after; }

  template <class D, class V>
  HWY_INLINE V operator()(D d, V a, V b, V c, int32_t offset) const {
    return hn::Set(d, offset) + hn::Set(d, before) * a + hn::Set(d, at) * b + hn::Set(d, after) * c;
  }
};

// Of the fine samples 2m and 2m + 1. Their gains sum to 2^kTapBits.
struct Phases {
  Phase even;
  Phase odd;
};

// Three coarse rows to the sums of two fine rows. A column of `bias` gives bias << kTapBits.
template <Phases kPhases>
void synthesise_columns(const uint8_t* above, const uint8_t* row, const uint8_t* below,
                        int32_t* __restrict even, int32_t* __restrict odd, int length,
                        uint8_t bias) {
  const auto step = [&](auto d, int x) {
    const auto a = load_widened(d, above + x);
    const auto b = load_widened(d, row + x);
    const auto c = load_widened(d, below + x);
    hn::StoreU(kPhases.even(d, a, b, c, kPhases.odd.gain() * bias), d, even + x);
    hn::StoreU(kPhases.odd(d, a, b, c, kPhases.even.gain() * bias), d, odd + x);
  };
  cover_row(Sums(), length, step);
}

// A row of such sums, with one pixel of margin on each side, to `width` fine pixels.
template <Phases kPhases, int kChannels>
void synthesise_row(const int32_t* __restrict sums, uint8_t* __restrict out, int width,
                    uint8_t bias) {
  constexpr int kShift = 2 * (kTapBits - 1);
  const auto totals = [&](auto d, Phase phase, int x) {
    return phase(d, hn::LoadU(d, sums + x - kChannels), hn::LoadU(d, sums + x),
                 hn::LoadU(d, sums + x + kChannels),
                 (bias << kShift) - phase.gain() * (bias << kTapBits));
  };
  const Sums d;
  // The even sample goes to the low half of its lane, and the odd one to the high half.
  const auto vector = [&](int x) {
    const auto even = hn::ShiftRight<kShift>(totals(d, kPhases.even, x));
    const auto odd = hn::ShiftRight<kShift - 16>(totals(d, kPhases.odd, x));
    const auto low_half = hn::Set(d, 0xFFFF);
    const auto both = (even & low_half) | hn::AndNot(low_half, odd);
    const auto pairs = hn::DemoteTo(Bytes(), hn::BitCast(Words(), both));
    hn::StoreU(pair_up<kChannels>(pairs), Bytes(), out + 2 * x);
  };
  cover_row<kLanes>(width / 2 * kChannels, vector, [&](int x) {
    int fine = 2 * x - x % kChannels;
    for (const Phase phase : {kPhases.even, kPhases.odd}) {
      const int32_t total = hn::GetLane(totals(hn::CappedTag<int32_t, 1>(), phase, x));
      out[fine] = saturate<uint8_t>(total >> kShift);
      fine += kChannels;
    }
  });
  // The last pixel of an odd row opens the next period.
  if (width % 2 != 0) std::memcpy(out + (width - 1) * kChannels, out, kChannels);
}

// The two steps for one wavelet and number of channels. Widths are in pixels.
struct RowKernels {
  int channels;
  void (*vertical)(const uint8_t* above, const uint8_t* row, const uint8_t* below, int32_t* even,
                   int32_t* odd, int coarse_width, uint8_t bias);
  void (*horizontal)(const int32_t* even, const int32_t* odd, uint8_t* upper, uint8_t* lower,
                     int fine_width, uint8_t bias);
};

// Synthesises a plane two rows at a time. It keeps two rows of sums at the start of the scratch.
class Synthesiser {
 public:
  Synthesiser(const RowKernels& kernels, int fine_width, int coarse_width, uint8_t bias,
              int32_t* scratch)
      : kernels_(kernels),
        fine_width_(fine_width),
        coarse_width_(std::clamp(coarse_width, 0, fine_width / 2)),
        bias_(bias),
        length_(kernels.channels * (fine_width / 2 + 2)),
        scratch_(scratch) {
    std::fill_n(scratch, 2 * length_, bias << kTapBits);
  }

  // The bytes of the scratch that follow the sums.
  uint8_t* spare() const { return reinterpret_cast<uint8_t*>(scratch_ + 2 * length_); }

  void operator()(const uint8_t* above, const uint8_t* row, const uint8_t* below, uint8_t* upper,
                  uint8_t* lower) const {
    int32_t* even = scratch_ + kernels_.channels;
    int32_t* odd = even + length_;
    kernels_.vertical(above, row, below, even, odd, coarse_width_, bias_);
    wrap_margins(even, fine_width_ / 2, kernels_.channels, 1);
    wrap_margins(odd, fine_width_ / 2, kernels_.channels, 1);
    kernels_.horizontal(even, odd, upper, lower, fine_width_, bias_);
  }

 private:
  RowKernels kernels_;
  int fine_width_;
  int coarse_width_;
  uint8_t bias_;
  int length_;
  int32_t* scratch_;
};

// Widths are in pixels. The scratch holds the Synthesiser's sums and one coarse row.
inline void synthesise_plane(const RowKernels& kernels, Plane<const uint8_t> coarse,
                             Plane<uint8_t> fine, uint8_t bias, int32_t* scratch) {
  const int row_bytes = fine.width * kernels.channels;
  if (fine.width < 2 || fine.height < 2 || coarse.empty()) {
    if (!fine.empty()) fill_plane<uint8_t>({fine.data, row_bytes, fine.height, fine.pitch}, bias);
    return;
  }
  const Synthesiser synthesise(kernels, fine.width, coarse.width, bias, scratch);
  std::memset(synthesise.spare(), bias, coarse.width * kernels.channels);

  const int period = fine.height / 2;
  const auto row = [&](int m) {
    const int y = wrap(m, period);
    return y < coarse.height ? coarse.row(y) : synthesise.spare();
  };
  for (int m = 0; m < period; ++m) {
    synthesise(row(m - 1), row(m), row(m + 1), fine.row(2 * m), fine.row(2 * m + 1));
  }
  if (fine.height % 2 != 0) std::memcpy(fine.row(fine.height - 1), fine.row(0), row_bytes);
}

// Passes each plane of an image to the exported routine for its number of channels, and returns
// the first of their results that is not zero.
template <class Routine>
auto synthesise_image(const Image& source, const Image& destination, Routine one_channel,
                      Routine two_channels, uint8_t bias, int32_t* scratch, int scratch_bytes) {
  const Planes coarse(source), fine(destination);
  for (int i = 0;; ++i) {
    const int channels = coarse.channels(i);
    const auto result = (channels == 1 ? one_channel : two_channels)(
        fine[i].data, coarse[i].data, fine[i].width / channels, fine[i].height, fine[i].pitch,
        coarse[i].width / channels, coarse[i].height, coarse[i].pitch, bias, scratch,
        scratch_bytes);
    if (result || i + 1 == plane_count(source)) return result;
  }
}

}  // namespace velmora::wavelet
