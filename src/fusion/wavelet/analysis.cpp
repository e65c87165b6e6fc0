#include "fusion/wavelet/analysis.h"

#include "platform/prefetch.h"
#include "platform/row_loops.h"

namespace velmora::wavelet {
namespace {

// The taps that lie before an output's own two samples, and as many after them.
template <size_t kLength>
constexpr int kLead = kLength / 2 - 1;

// The horizontal pass for a vector of outputs, from the first tap of the first.
template <int kChannels, size_t kLength>
HWY_INLINE hn::Vec<Sums> analyse_across(const Taps<kLength>& taps, const uint8_t* samples) {
  auto sum = hn::Zero(Sums()), rest = sum;
  for (size_t i = 0; i < kLength; i += 2) {
    const auto factors =
        hn::BitCast(Words(), hn::Set(Sums(), taps[i + 1] * 0x10000 + (taps[i] & 0xFFFF)));
    const auto pairs = pair_up<kChannels>(hn::LoadU(Bytes(), samples + i * kChannels));
    sum = hn::ReorderWidenMulAccumulate(Sums(), hn::PromoteTo(Words(), pairs), factors, sum, rest);
  }
  return hn::RearrangeToOddPlusEven(sum, rest);
}

// The vertical pass, down a strip of the output that is one sum or one vector of them wide.
// across(row) is the horizontal pass of one of the `rows` under it, and stays in a register for as
// long as the taps reach it. Calls store(y, total).
template <class Sum, size_t kLength, class Across, class Store>
HWY_INLINE void analyse_down(const std::array<Sum, kLength>& taps, const uint8_t* const* rows,
                             int height, Across across, Store store) {
  std::array<Sum, kLength> window;
  for (size_t i = 2; i < kLength; ++i) window[i] = across(*rows++);
  for (int y = 0; y < height; ++y) {
    for (size_t i = 0; i < kLength; ++i) {
      window[i] = i + 2 < kLength ? window[i + 2] : across(*rows++);
    }
    Sum total = window[0] * taps[0];
    for (size_t i = 1; i < kLength; ++i) total += window[i] * taps[i];
    store(y, total);
  }
}

// Byte column x of a band, whose taps may wrap around the fine row.
template <int kChannels, size_t kLength>
void analyse_column(const Taps<kLength>& taps, const uint8_t* const* rows, int fine_width,
                    Plane<uint8_t> band, int x) {
  std::array<int32_t, kLength> factors, columns;
  for (int i = 0; i < int{kLength}; ++i) {
    factors[i] = taps[i];
    columns[i] =
        wrap(x / kChannels * 2 - kLead<kLength> + i, fine_width) * kChannels + x % kChannels;
  }
  const auto across = [&](const uint8_t* row) {
    int32_t sum = 0;
    for (size_t i = 0; i < kLength; ++i) sum += factors[i] * row[columns[i]];
    return sum;
  };
  analyse_down(factors, rows, band.height, across, [&](int y, int32_t total) {
    band.row(y)[x] = saturate<uint8_t>(total >> 2 * kTapBits);
  });
}

// A band of the output, strip by strip. Its width is in bytes, the fine one in pixels.
template <int kChannels, size_t kLength>
void analyse_band(const Taps<kLength> taps, const uint8_t* const* rows, int fine_width,
                  Plane<uint8_t> band, Plane<const uint8_t> next_source) {
  std::array<hn::Vec<Sums>, kLength> factors;
  for (size_t i = 0; i < kLength; ++i) factors[i] = hn::Set(Sums(), taps[i]);
  const auto wrapping = [&](int x) { analyse_column<kChannels>(taps, rows, fine_width, band, x); };

  // The outputs whose taps all lie inside the row.
  const int begin = kChannels;
  const int end = std::clamp((fine_width - kLead<kLength>) / 2 * kChannels, begin, band.width);
  Lookahead lookahead(next_source, (end - begin) / kLanes);
  const auto vector = [&](int x) {
    lookahead.step();
    const int first = 2 * (begin + x) - kLead<kLength> * kChannels;
    const auto across = [=](const uint8_t* row) {
      return analyse_across<kChannels>(taps, row + first);
    };
    analyse_down(factors, rows, band.height, across, [&](int y, hn::Vec<Sums> total) {
      const hn::Rebind<uint8_t, Sums> d8;
      hn::StoreU(hn::DemoteTo(d8, hn::ShiftRight<2 * kTapBits>(total)), d8,
                 band.row(y) + begin + x);
    });
  };
  cover_row<kLanes>(end - begin, vector, [&](int x) { wrapping(begin + x); });
  for (int x = 0; x < begin; ++x) wrapping(x);
  for (int x = end; x < band.width; ++x) wrapping(x);
}

}  // namespace

template <int kChannels, size_t kLength>
int analyse_plane(Taps<kLength> taps, Plane<const uint8_t> fine, Plane<uint8_t> coarse,
                  int scratch_bytes) {
  constexpr int kBandRows = 16;  // few enough for their source to stay in the nearest cache
  if (scratch_bytes < 4 * kChannels * (int64_t{fine.width} + int{kLength})) return kOutOfMemory;
  if (coarse.empty()) return kOk;
  if (fine.empty() || coarse.width > divide_up(fine.width, 2)) return kInvalidArgument;

  for (int y = 0; y < coarse.height; y += kBandRows) {
    const int height = std::min(kBandRows, coarse.height - y);
    std::array<const uint8_t*, 2 * (kBandRows + kLead<kLength>)> rows;
    for (int i = 0; i < 2 * (height + kLead<kLength>); ++i) {
      rows[i] = fine.row(wrap(2 * y - kLead<kLength> + i, fine.height));
    }
    const auto fine_row = [&](int row) { return std::min(2 * row, fine.height); };
    analyse_band<kChannels>(
        taps, rows.data(), fine.width, coarse.crop({0, y, coarse.width * kChannels, y + height}),
        fine.crop({0, fine_row(y + height), fine.width * kChannels, fine_row(y + 2 * height)}));
  }
  return kOk;
}

template int analyse_plane<1>(Taps<4>, Plane<const uint8_t>, Plane<uint8_t>, int);
template int analyse_plane<2>(Taps<4>, Plane<const uint8_t>, Plane<uint8_t>, int);
template int analyse_plane<1>(Taps<6>, Plane<const uint8_t>, Plane<uint8_t>, int);
template int analyse_plane<2>(Taps<6>, Plane<const uint8_t>, Plane<uint8_t>, int);

}  // namespace velmora::wavelet
