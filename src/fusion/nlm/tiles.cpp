/*
 * Moves runs of 4 x 4 blocks between an image and a layout where each block's samples lie
 * together, and measures how far two such runs differ. Gathering and scattering mirror each other
 * around one pair of word interleavers, and planar chroma is rewritten as U, V pairs on the way,
 * so both image formats end in the same tiles. The distances then read tiles as plain bytes,
 * without regard to rows. A run holds at most kRun blocks, which the stack buffers here rely on.
 */
#include "fusion/nlm/tiles.h"

#include "platform/row_loops.h"

namespace velmora::nlm {
namespace {

// One row of a block is a word, so rows become tiles by interleaving their words.
using Words = hn::CappedTag<uint32_t, 8>;
using Bytes = hn::Repartition<uint8_t, Words>;
constexpr int kWords = hn::MaxLanes(Words());

// Row r of block k lands at word k * kRows + r. With four rows, row 2 of block 1, read at rows[2]
// + 4, goes to bytes 24 to 27 of the tiles.
template <size_t kRows>
void rows_to_tiles(std::array<const uint8_t*, kRows> rows, int blocks, uint8_t* tiles) {
  const auto vector = [&](int k) {
    const auto row = [&](int r) {
      return hn::BitCast(Words(), hn::LoadU(Bytes(), rows[r] + k * kTileSide));
    };
    auto* out = reinterpret_cast<uint32_t*>(tiles) + k * kRows;
    if constexpr (kRows == 4) {
      hn::StoreInterleaved4(row(0), row(1), row(2), row(3), Words(), out);
    } else {
      hn::StoreInterleaved2(row(0), row(1), Words(), out);
    }
  };
  cover_row<kWords>(blocks, vector, [&](int k) {
    for (size_t r = 0; r < kRows; ++r) {
      std::memcpy(tiles + (k * kRows + r) * kTileSide, rows[r] + k * kTileSide, kTileSide);
    }
  });
}

// Undoes rows_to_tiles, so the two must change together.
template <size_t kRows>
void tiles_to_rows(const uint8_t* tiles, int blocks, std::array<uint8_t*, kRows> rows) {
  const auto vector = [&](int k) {
    const auto* in = reinterpret_cast<const uint32_t*>(tiles) + k * kRows;
    hn::Vec<Words> words[kRows];
    if constexpr (kRows == 4) {
      hn::LoadInterleaved4(Words(), in, words[0], words[1], words[2], words[3]);
    } else {
      hn::LoadInterleaved2(Words(), in, words[0], words[1]);
    }
    for (size_t r = 0; r < kRows; ++r) {
      hn::StoreU(hn::BitCast(Bytes(), words[r]), Bytes(), rows[r] + k * kTileSide);
    }
  };
  cover_row<kWords>(blocks, vector, [&](int k) {
    for (size_t r = 0; r < kRows; ++r) {
      std::memcpy(rows[r] + k * kTileSide, tiles + (k * kRows + r) * kTileSide, kTileSide);
    }
  });
}

// Planar chroma passes through rows of U, V pairs.
using PairRow = std::array<uint8_t, kRun * kTileSide>;

// U 10, 11 and V 20, 21 become 10, 20, 11, 21, the order a two-plane image already has. The pairs
// take 2 * count bytes.
void join_pairs(const uint8_t* u, const uint8_t* v, uint8_t* __restrict pairs, int count) {
  for (int i = 0; i < count; ++i) {
    pairs[2 * i] = u[i];
    pairs[2 * i + 1] = v[i];
  }
}

void split_pairs(const uint8_t* pairs, uint8_t* __restrict u, uint8_t* __restrict v, int count) {
  for (int i = 0; i < count; ++i) {
    u[i] = pairs[2 * i];
    v[i] = pairs[2 * i + 1];
  }
}

// Limiting each sample before summing keeps an outlier from deciding: with a limit of 20, a
// difference of 200 adds 20. A luma sum is at most 16 * 255 = 4080, which a uint16_t holds.
template <int kSamples>
void distances(const uint8_t* a, const uint8_t* b, int blocks, uint8_t limit, Distances& out) {
  // Sums come by eights.
  constexpr int kParts = kSamples / 8;
  const hn::Repartition<uint64_t, Words> d64;
  std::array<uint64_t, kRun * kParts> parts;
  const size_t length = blocks * kSamples;
  // The last step may run past the blocks asked for, into room the tiles have. Vectors are at most
  // 32 bytes, so the tiles' alignment suits these aligned loads.
  for (size_t i = 0; i < length; i += hn::Lanes(Bytes())) {
    const auto x = hn::Load(Bytes(), a + i), y = hn::Load(Bytes(), b + i);
    const auto distance = hn::Min(absolute_difference(x, y), hn::Set(Bytes(), limit));
    hn::StoreU(hn::SumsOf8(distance), d64, &parts[i / 8]);
  }
  for (int k = 0; k < blocks; ++k) {
    out[k] = kParts == 1 ? parts[k] : parts[2 * k] + parts[2 * k + 1];
  }
}

}  // namespace

void Tiles::gather_luma(Samples image, int x, int y, int blocks, int first) {
  rows_to_tiles<4>(
      {image.luma(x, y), image.luma(x, y + 1), image.luma(x, y + 2), image.luma(x, y + 3)}, blocks,
      luma.data() + first * kTileLuma);
}

// A block has 2 x 2 samples of U and of V: each row is 4 bytes of pairs, and the second row lies
// two luma rows down.
void Tiles::gather_chroma(Samples image, int x, int y, int blocks, int first) {
  std::array<const uint8_t*, 2> rows = {image.u(x, y), image.u(x, y + 2)};
  std::array<PairRow, 2> pairs;
  // Two-plane rows are read in place; planar ones are joined first, and the row pointers turned to
  // the copies.
  for (int r = 0; image.planar() && r < 2; ++r) {
    join_pairs(rows[r], image.v(x, y + 2 * r), pairs[r].data(), 2 * blocks);
    rows[r] = pairs[r].data();
  }
  rows_to_tiles(rows, blocks, chroma.data() + first * kTileChroma);
}

void Tiles::scatter_luma(Samples image, int x, int y, int blocks) const {
  tiles_to_rows<4>(
      luma.data(), blocks,
      {image.luma(x, y), image.luma(x, y + 1), image.luma(x, y + 2), image.luma(x, y + 3)});
}

void Tiles::scatter_chroma(Samples image, int x, int y, int blocks) const {
  if (!image.planar()) {
    tiles_to_rows<2>(chroma.data(), blocks, {image.u(x, y), image.u(x, y + 2)});
    return;
  }
  std::array<PairRow, 2> pairs;
  tiles_to_rows<2>(chroma.data(), blocks, {pairs[0].data(), pairs[1].data()});
  for (int r = 0; r < 2; ++r) {
    split_pairs(pairs[r].data(), image.u(x, y + 2 * r), image.v(x, y + 2 * r), 2 * blocks);
  }
}

void luma_distances(const Tiles& a, const Tiles& b, int blocks, uint8_t limit, Distances& out) {
  distances<kTileLuma>(a.luma.data(), b.luma.data(), blocks, limit, out);
}

void chroma_distances(const Tiles& a, const Tiles& b, int blocks, Distances& out) {
  distances<kTileChroma>(a.chroma.data(), b.chroma.data(), blocks, UINT8_MAX, out);
}

}  // namespace velmora::nlm
