/*
 * Averages the reference with itself. For each block of a row it compares shifted copies with the
 * block, picks the four with the smallest luma distance, and adds them with weights from the same
 * tables that weigh the frames. add_neighbours drives this in runs: a BlockDiff function fills the
 * candidates, next_closest names one of them for each block in each round, and the Accumulate
 * function adds it. This code only adds, so the accumulators must already hold the reference's own
 * sums.
 */
#include "fusion/nlm/neighbours.h"

#include <span>

#include "fusion/borders.h"
#include "fusion/nlm/tiles.h"
#include "platform/result.h"

using namespace velmora;
using namespace velmora::nlm;

// One shifted copy of a run of blocks.
struct velmora::nlm::Candidate {
  // Slot k of the tiles and of both distances belongs to block k of the run.
  Tiles tiles;
  Distances luma_distance;
  Distances chroma_distance;
};

namespace {

// Must not exceed 8, the size of the smaller ring. A round with no key left would yield INT16_MAX,
// whose low bits name candidate 15.
constexpr int kChosen = 4;
constexpr uint8_t kMaxPixelDistance = 30;
// The last entry read here, so both tables need at least 2501 entries.
constexpr int kMaxTableIndex = 2500;

struct Offset {
  int x;
  int y;
};

constexpr Offset kNearRing[] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0},
                                {1, 0},   {-1, 1}, {0, 1},  {1, 1}};
// The order matters: entries 2n and 2n + 1 share the chroma shift of near ring entry n, so each
// pair must lie on that side. It also settles ties between equal distances.
constexpr Offset kFarRing[] = {{-2, -2}, {-1, -2}, {0, -2}, {1, -2}, {2, -2}, {2, -1},
                               {-2, 0},  {-2, -1}, {2, 0},  {2, 1},  {-2, 2}, {-2, 1},
                               {0, 2},   {-1, 2},  {2, 2},  {1, 2}};

// Gathers a run that may stand out of the level by less than a block, on any side.
template <auto kGather>
void gather_inside(Tiles& tiles, const Image& level, int x, int y, int blocks) {
  const Samples samples(level);
  const int last_x = level.width - kTileSide;
  y = std::clamp(y, 0, level.height - kTileSide);
  // As the shift is less than a block, only the first block can start left of the level and only
  // the last can pass its right edge. These are gathered alone at the edge, the rest in one go.
  // With last_x = 60, a block due at 62 is taken at 60.
  const int begin = x < 0 ? 1 : 0;
  const int end = x + (blocks - 1) * kTileSide > last_x ? blocks - 1 : blocks;
  if (begin > 0) (tiles.*kGather)(samples, 0, y, 1, 0);
  if (end > begin) (tiles.*kGather)(samples, x + begin * kTileSide, y, end - begin, begin);
  if (end < blocks) (tiles.*kGather)(samples, last_x, y, 1, end);
}

// The candidates share out the near ring, in chroma pixels, for their chroma.
void measure(const Image& level, int x, int y, int blocks, std::span<const Offset> ring,
             Candidate* candidates) {
  Tiles own;
  own.gather_luma(Samples(level), x, y, blocks);
  own.gather_chroma(Samples(level), x, y, blocks);
  for (size_t j = 0; j < ring.size(); ++j) {
    // For the near ring the index is j, for the far ring j / 2. Far candidate 5 moves luma by (2,
    // -1) and chroma by entry 2, (1, -1), which is doubled below because positions are in luma
    // pixels.
    const Offset luma = ring[j], chroma = kNearRing[j * std::size(kNearRing) / ring.size()];
    Tiles& tiles = candidates[j].tiles;
    gather_inside<&Tiles::gather_luma>(tiles, level, x + luma.x, y + luma.y, blocks);
    gather_inside<&Tiles::gather_chroma>(tiles, level, x + 2 * chroma.x, y + 2 * chroma.y, blocks);
    luma_distances(own, tiles, blocks, kMaxPixelDistance, candidates[j].luma_distance);
    chroma_distances(own, tiles, blocks, candidates[j].chroma_distance);
  }
}

// A candidate's rank: its luma distance, then its number.
constexpr int kNumberBits = 4;
using Keys = std::array<int16_t, kRun>;

// For each block, the smallest key above the one in `previous`.
Keys next_closest(std::span<const Candidate> candidates, const Keys& previous, int blocks) {
  Keys closest;
  closest.fill(INT16_MAX);
  for (size_t j = 0; j < candidates.size(); ++j) {
    for (int k = 0; k < blocks; ++k) {
      // The number in the low bits makes keys distinct, so the next larger key is the next rank
      // and no sort is needed. Candidate 2 at distance 3 has key 50, candidate 7 at the same
      // distance 55. Distances must stay below 2048 to fit.
      const auto key = static_cast<int16_t>(candidates[j].luma_distance[k] << kNumberBits | j);
      closest[k] = std::min<int16_t>(closest[k], key > previous[k] ? key : INT16_MAX);
    }
  }
  return closest;
}

// The far ring's distances count half as much as the near ring's, and its weights go lower.
template <bool kFar>
void add_neighbours(Image* reference, int32_t* accumulators, const int32_t* luma_table,
                    const int32_t* chroma_table, int y, const Borders& borders, int few_frames) {
  const auto shift_of = [=](int luma_distance, int chroma_distance) {
    // A distance of 16 gives 400 >> 3 = 50 and index 75 in the near ring, but 400 >> 4 = 25 and
    // index 37 in the far ring. Chroma is scaled alike in both.
    const int luma = (((luma_distance * 25) >> (kFar ? 4 : 3)) * 3) >> 1;
    const int chroma = (chroma_distance * 25) >> 3;
    const int exponent = std::min(luma_table[std::min(luma, kMaxTableIndex)],
                                  chroma_table[std::min(chroma, kMaxTableIndex)]);
    // The floor applies before the reduction in the far ring and after it in the near ring. With
    // few_frames 1, exponent 8 gives 6 in both, but exponent 3 gives 2 in the far ring and 4 in
    // the near one. The far shift stays non-negative only up to few_frames 3.
    return kFar ? std::max(exponent, 4) - 1 - few_frames : std::max(exponent - 1 - few_frames, 4);
  };
  const int width = reference->width - borders.left - borders.right;
  for_each_run(width / kTileSide, [=](int first, int blocks) {
    std::array<Candidate, kFar ? std::size(kFarRing) : std::size(kNearRing)> candidates;
    (kFar ? RefNeighImg_BlockDiff_I420_Down4 : RefNeighImg_BlockDiff_NV21_Down4)(
        reference, borders.left + first * kTileSide, y, blocks, candidates.data());

    Keys keys;
    // Starts below every key, since candidate 0 at distance 0 has key 0.
    keys.fill(-1);
    for (int rank = 0; rank < kChosen; ++rank) {
      keys = next_closest(candidates, keys, blocks);
      for (int k = 0; k < blocks; ++k) {
        const Candidate& chosen = candidates[keys[k] & ((1 << kNumberBits) - 1)];
        RefNeighImg_Accumulate_NV21_Down4(
            &chosen, k, accumulators + (first + k) * kTileAccumulator,
            shift_of(chosen.luma_distance[k], chosen.chroma_distance[k]));
      }
    }
  });
}

}  // namespace

void RefNeighImg_BlockDiff_I420_Down4(Image* reference, int x, int y, int blocks,
                                      Candidate* candidates) {
  measure(*reference, x, y, blocks, kFarRing, candidates);
}

void RefNeighImg_BlockDiff_NV21_Down4(Image* reference, int x, int y, int blocks,
                                      Candidate* candidates) {
  measure(*reference, x, y, blocks, kNearRing, candidates);
}

void RefNeighImg_Accumulate_NV21_Down4(const Candidate* candidate, int k, int* accumulator,
                                       int shift) {
  candidate->tiles.add_to(accumulator, k, shift);
}

int SumWeightLine_RefNeighImg_I420_NV21_Down4(Image* reference, int* accumulators, int* luma_table,
                                              int* chroma_table, int y, int* borders,
                                              int few_frames) {
  add_neighbours<true>(reference, accumulators, luma_table, chroma_table, y, Borders::from(borders),
                       few_frames);
  return kOk;
}

int SumWeightLine_RefNeighImg_NV21_Down4(Image* reference, int* accumulators, int* luma_table,
                                         int* chroma_table, int y, int* borders, int few_frames) {
  add_neighbours<false>(reference, accumulators, luma_table, chroma_table, y,
                        Borders::from(borders), few_frames);
  return kOk;
}
