// A run of 4 x 4 blocks, laid out block by block in the order of their accumulators, so that one
// block is a few whole vectors.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>

#include "fusion/nlm/arrays.h"
#include "fusion/nlm/samples.h"
#include "platform/arithmetic.h"
#include "platform/simd.h"

namespace velmora::nlm {

inline constexpr int kTileSide = 4;
inline constexpr int kTileLuma = 16;
inline constexpr int kTileChroma = 8;
inline constexpr int kTileAccumulator = kAccumulatorSize<kTileSide>;

// Calls step(tag, vector, index) for the samples of a tile times 2^exponent, as 32-bit lanes. The
// products fit in 16 bits, where a shift covers twice as many.
template <size_t kCount, class Step>
HWY_INLINE void for_each_weighted(const uint8_t* samples, int exponent, Step step) {
  const hn::CappedTag<uint16_t, kCount> words;
  const hn::CappedTag<int32_t, kTileChroma> d;
  const hn::Rebind<uint16_t, decltype(d)> part;
  for (size_t i = 0; i < kCount; i += hn::Lanes(words)) {
    const auto weighted = hn::ShiftLeftSame(load_widened(words, samples + i), exponent);
    if constexpr (hn::MaxLanes(words) == hn::MaxLanes(d)) {
      step(d, hn::PromoteTo(d, weighted), i);
    } else {
      step(d, hn::PromoteTo(d, hn::LowerHalf(part, weighted)), i);
      step(d, hn::PromoteTo(d, hn::UpperHalf(part, weighted)), i + hn::Lanes(d));
    }
  }
}

// Every plane of a run has room for whole vectors, whose lanes past the run's end mean nothing.
struct Tiles {
  alignas(32) std::array<uint8_t, kRun * kTileLuma> luma;
  alignas(32) std::array<uint8_t, kRun * kTileChroma> chroma;

  // Takes `blocks` blocks from (x, y) on into the tiles from `first` on. Luma and chroma each have
  // their own position, in luma pixels.
  void gather_luma(Samples image, int x, int y, int blocks, int first = 0);
  void gather_chroma(Samples image, int x, int y, int blocks, int first = 0);

  void scatter_luma(Samples image, int x, int y, int blocks) const;
  void scatter_chroma(Samples image, int x, int y, int blocks) const;

  // Adds tile k to its accumulator with the weight 2^exponent.
  void add_to(int32_t* accumulator, int k, int exponent, bool with_chroma = true) const {
    accumulator[0] += 1 << exponent;
    add_samples<kTileLuma>(&luma[k * kTileLuma], accumulator + 1, exponent);
    if (with_chroma) {
      add_samples<kTileChroma>(&chroma[k * kTileChroma], accumulator + 1 + kTileLuma, exponent);
    }
  }

 private:
  template <size_t kCount>
  static void add_samples(const uint8_t* samples, int32_t* sums, int exponent) {
    for_each_weighted<kCount>(samples, exponent, [=](auto d, auto weighted, size_t i) {
      hn::StoreU(hn::LoadU(d, sums + i) + weighted, d, sums + i);
    });
  }
};

using Distances = std::array<uint16_t, kRun>;

// For each block, the sum over its samples of min(|a - b|, limit).
void luma_distances(const Tiles& a, const Tiles& b, int blocks, uint8_t limit, Distances& out);
void chroma_distances(const Tiles& a, const Tiles& b, int blocks, Distances& out);

}  // namespace velmora::nlm
