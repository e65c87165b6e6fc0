/*
 * Fuses a level one row of 4 x 4 blocks at a time, gathering runs of blocks into tiles for the
 * vector code. Once a row's column sums are ready, the accumulators are set from the reference,
 * the other frames are added, and with fewer than three frames shifted copies of the reference
 * join them. Then the weight map and the means are written. The accumulators carry the state
 * between these steps and hold one row only, so the reference must come first and the means after
 * the last addition.
 */
#include "fusion/nlm/down4.h"

#include "fusion/nlm/neighbours.h"
#include "fusion/nlm/tiles.h"
#include "fusion/nlm/window.h"

using namespace velmora;
using namespace velmora::nlm;

namespace {

using Sums = hn::CappedTag<int32_t, kTileChroma>;
using Bytes = hn::Rebind<uint8_t, Sums>;

int blocks_in_row(const Image& frame, const Borders& borders) {
  return (frame.width - borders.left - borders.right) / kTileSide;
}

template <size_t kCount>
void start_sums(const uint8_t* samples, int32_t* sums) {
  for_each_weighted<kCount>(samples, kFullWeightBits, [=](auto d, auto weighted, size_t i) {
    hn::StoreU(weighted, d, sums + i);
  });
}

// As weighted_mean().
template <size_t kCount>
void take_means(const int32_t* sums, int32_t reciprocal, uint8_t* means) {
  // Adding half before the shift rounds to the nearest value instead of down.
  const auto half = hn::Set(Sums(), 1 << (kReciprocalBits - 1));
  // Sums has at most kTileChroma lanes, so whole vectors cover both the 8 chroma and the 16 luma
  // values, with no remainder to handle.
  for (size_t i = 0; i < kCount; i += hn::Lanes(Sums())) {
    const auto scaled = hn::LoadU(Sums(), sums + i) * hn::Set(Sums(), reciprocal) + half;
    hn::StoreU(hn::DemoteTo(Bytes(), hn::ShiftRight<kReciprocalBits>(scaled)), Bytes(), means + i);
  }
}

void start_with_reference(const Image& reference, int32_t* accumulators, int y,
                          const Borders& borders) {
  for_each_run(blocks_in_row(reference, borders), [=](int first, int blocks) {
    Tiles tiles;
    tiles.gather_luma(Samples(reference), borders.left + first * kTileSide, y, blocks);
    tiles.gather_chroma(Samples(reference), borders.left + first * kTileSide, y, blocks);
    for (int k = 0; k < blocks; ++k) {
      int32_t* sums = accumulators + (first + k) * kTileAccumulator;
      // Plain stores, here and in start_sums, replace what the previous row left. The chroma sums
      // begin after the weight and the 16 luma sums.
      sums[0] = 1 << kFullWeightBits;
      start_sums<kTileLuma>(&tiles.luma[k * kTileLuma], sums + 1);
      start_sums<kTileChroma>(&tiles.chroma[k * kTileChroma], sums + 1 + kTileLuma);
    }
  });
}

using RunValues = std::array<uint32_t, kRun>;

// Each block's distance from the reference over all its luma, scaled to the 25 blocks of a window.
void own_differences(Samples frame, Samples reference, int x, int y, int blocks, RunValues& out) {
  const uint8_t *a = frame.luma(x, y), *b = reference.luma(x, y);
  const ptrdiff_t a_pitch = frame.luma(x, y + 1) - a, b_pitch = reference.luma(x, y + 1) - b;
  const auto step = [&](auto d, int k) {
    // A 32-bit lane holds one row of a block as four byte distances. Adding even and odd bytes
    // apart gives two 16-bit halves; over four rows a half reaches at most 8 * 255 = 2040, so
    // nothing carries into the other half.
    const auto even_bytes = hn::Set(d, 0x00FF00FF);
    auto halves = hn::Zero(d);
    for (int r = 0; r < kTileSide; ++r) {
      const auto row = distance_groups<kTileSide>(d, a + r * a_pitch + k * kTileSide,
                                                  b + r * b_pitch + k * kTileSide);
      halves += (row & even_bytes) + (hn::ShiftRight<8>(row) & even_bytes);
    }
    const auto sum = (halves & hn::Set(d, 0xFFFF)) + hn::ShiftRight<16>(halves);
    // The factor 25 / 16, rounded, turns the sum over 16 pixels into the scale of the window sums,
    // so the two can be averaged. A sum of 32, or 2 a pixel, gives (32 * 25 + 8) >> 4 = 50.
    hn::StoreU(hn::ShiftRight<4>(sum * hn::Set(d, 25) + hn::Set(d, 8)), d, &out[k]);
  };
  cover_row(hn::CappedTag<uint32_t, 8>(), blocks, step);
}

// Given a reference, a block's own difference from it counts as much as its luma window.
void add_run(const int32_t* column_sums, Samples frame, const Image* reference,
             int32_t* accumulators, const int32_t* luma_table, const int32_t* chroma_table, int x,
             int y, int blocks, bool with_chroma) {
  std::array<uint32_t, kRun * kComponents> windows;
  // The sums lie in threes, so counting i on from block 0 walks through luma, U and V of one block
  // after another.
  for (int i = 0; i < blocks * kComponents; ++i) windows[i] = window_sum(column_sums, 0, i);
  RunValues own;
  if (reference) {
    own_differences(frame, Samples(*reference), x, y, blocks, own);
  } else {
    // With both values equal, the average below gives the window sum back: (2 * w + 1) >> 1 is w.
    for (int k = 0; k < blocks; ++k) own[k] = windows[k * kComponents];
  }
  Tiles tiles;
  tiles.gather_luma(frame, x, y, blocks);
  if (with_chroma) tiles.gather_chroma(frame, x, y, blocks);

  for (int k = 0; k < blocks; ++k) {
    const uint32_t* window = &windows[k * kComponents];
    // The luma index is the rounded mean of the two differences: 100 and 301 give 402 >> 1 = 201.
    // Chroma has only its windows, and they limit the weight even if with_chroma is false.
    const int exponent = std::min({luma_table[(window[0] + own[k] + 1) >> 1],
                                   chroma_table[window[1]], chroma_table[window[2]]});
    // The flag has to go along, because without it the chroma of these tiles was never gathered.
    tiles.add_to(accumulators + k * kTileAccumulator, k, exponent, with_chroma);
  }
}

void add_frame(const int32_t* column_sums, const Image& frame, const Image* reference,
               int32_t* accumulators, const int32_t* luma_table, const int32_t* chroma_table, int y,
               const Borders& borders, bool with_chroma) {
  // The arrays in add_run hold at most kRun blocks, so the row is cut into runs. For each block
  // the pointers advance by their own unit: 3 column sums, one accumulator, 4 pixels.
  for_each_run(blocks_in_row(frame, borders), [&](int first, int blocks) {
    add_run(column_sums + first * kComponents, Samples(frame), reference,
            accumulators + first * kTileAccumulator, luma_table, chroma_table,
            borders.left + first * kTileSide, y, blocks, with_chroma);
  });
}

// The division needs other_frames to be at least 1, which the caller ensures by asking for more
// than one frame.
void write_weight_map(const int32_t* accumulators, int other_frames, Plane<uint8_t> rows) {
  for (int k = 0; k < rows.width / kTileSide; ++k) {
    const int others = accumulators[k * kTileAccumulator] - (1 << kFullWeightBits);
    // The weight beyond the reference's own start is averaged, then lowered by 1 so that a mean of
    // 256 still fits a byte as 255. With two other frames, 300 gives 300 / 2 - 1 = 149; larger
    // means saturate.
    fill_plane(rows.crop({k * kTileSide, 0, (k + 1) * kTileSide, kTileSide}),
               saturate<uint8_t>(others / other_frames - 1));
  }
}

void SumWeightLine_PadRow_Down4(int* row, int* column_sums, int columns) {
  RingRow(row, column_sums).append_virtual(columns);
}

void SumWeightLine_BlockRow_I420_NV21_Down4(Image* frames, Image* fused, int* accumulators,
                                            int** column_sums, int* luma_table, int* chroma_table,
                                            uint32_t* reciprocal, int reference, int count, int y,
                                            int* borders, uint8_t* weight_map, int few_frames) {
  const Borders margins = Borders::from(borders);
  Image* base = &frames[reference];
  start_with_reference(*base, accumulators, y, margins);
  for (int f = 0; f < count; ++f) {
    // The reference is already in the accumulators at full weight, and adding it again would count
    // it twice.
    if (f == reference) continue;
    SumWeightLineOperate_I420_NV21_Down4_Add_Local(column_sums[f], &frames[f], base, accumulators,
                                                   luma_table, chroma_table, y, borders,
                                                   /*with_chroma=*/1);
  }
  // The copies come from the reference alone, so they also join when count is 1 and the loop above
  // has added nothing.
  if (count < 3) {
    const auto add_neighbours = Samples(*base).planar() ? SumWeightLine_RefNeighImg_I420_NV21_Down4
                                                        : SumWeightLine_RefNeighImg_NV21_Down4;
    add_neighbours(base, accumulators, luma_table, chroma_table, y, borders, few_frames);
  }

  // From level rows to fused rows: with a top border of 8, level row 12 is fused row 4.
  const int row = y - margins.top;
  if (weight_map && count > 1) {
    const Plane<uint8_t> map{weight_map, fused->width, fused->height, fused->width};
    write_weight_map(accumulators, count - 1, map.rows(row, row + kTileSide));
  }
  SumWeightLine_Result_I420_NV21_Down4(fused, accumulators, reciprocal, row, /*with_chroma=*/1);
}

}  // namespace

void SumWeightLineOperate_I420_NV21_Down4(int* column_sums, Image* frame, int* accumulators,
                                          int* luma_table, int* chroma_table, int y, int* borders,
                                          long with_chroma) {
  add_frame(column_sums, *frame, /*reference=*/nullptr, accumulators, luma_table, chroma_table, y,
            Borders::from(borders), with_chroma != 0);
}

void SumWeightLineOperate_I420_NV21_Down4_Add_Local(int* column_sums, Image* frame,
                                                    Image* reference, int* accumulators,
                                                    int* luma_table, int* chroma_table, int y,
                                                    int* borders, long with_chroma) {
  add_frame(column_sums, *frame, reference, accumulators, luma_table, chroma_table, y,
            Borders::from(borders), with_chroma != 0);
}

void SumWeightLine_Result_I420_NV21_Down4(Image* fused, int* accumulators, uint32_t* reciprocal,
                                          int fused_row, long with_chroma) {
  for_each_run(fused->width / kTileSide, [=](int first, int blocks) {
    Tiles means;
    for (int k = 0; k < blocks; ++k) {
      const int32_t* sums = accumulators + (first + k) * kTileAccumulator;
      // One lookup by the total weight replaces a division for each of the 24 samples, so the
      // total must be a valid index of the table. The factor is signed to match the int32_t lanes
      // of take_means.
      const int32_t factor = reciprocal[sums[0]];
      take_means<kTileLuma>(sums + 1, factor, &means.luma[k * kTileLuma]);
      take_means<kTileChroma>(sums + 1 + kTileLuma, factor, &means.chroma[k * kTileChroma]);
    }
    means.scatter_luma(Samples(*fused), first * kTileSide, fused_row, blocks);
    // Without this step the chroma of the fused image keeps what it held.
    if (with_chroma) means.scatter_chroma(Samples(*fused), first * kTileSide, fused_row, blocks);
  });
}

int NLM_Array_Block_I420_NV21_Down4(Image* frames, Image* fused, _tag_NLMARRAYINFO* nlm, int count,
                                    int* luma_table, int* chroma_table, uint32_t* reciprocal,
                                    int reference, int* borders, uint8_t* weight_map, long /*mode*/,
                                    Progress* progress) {
  // The weights are looked up from column_sums, so this may run for a row only when those sums
  // describe the window around it.
  const auto finish = [&](int y) {
    SumWeightLine_BlockRow_I420_NV21_Down4(frames, fused, nlm->accumulators, nlm->column_sums,
                                           luma_table, chroma_table, reciprocal, reference, count,
                                           y, borders, weight_map, /*few_frames=*/1);
  };
  // The result of the slide goes back unchanged. If it stops early, the rows that finish has
  // already written stay in the fused image.
  return slide_window<kTileSide>({frames, fused, nlm, reference, count, Borders::from(borders)},
                                 SumWeightLine_PadRow_Down4, finish, progress);
}

int image_fusion_weighted_sum(Image* frames, Image* fused, _tag_NLMARRAYINFO* nlm, int /*border*/,
                              __tag_FUSE_WEIGHT* weight, int reference, int count, int* borders,
                              uint8_t* weight_map, long mode, Progress* progress) {
  return NLM_Array_Block_I420_NV21_Down4(frames, fused, nlm, count, weight->luma_tables[0],
                                         weight->chroma_tables[0], weight->reciprocal, reference,
                                         borders, weight_map, mode, progress);
}
