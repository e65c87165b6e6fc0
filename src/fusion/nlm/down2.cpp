/*
 * Fuses a level one row of 2 x 2 blocks at a time. For a row whose column sums are ready,
 * slide_window calls finish, which starts the accumulators from the reference, adds the other
 * frames with weights looked up from their window sums, and writes the means. The accumulators
 * hold a single row and are used again for the next, so the reference step, which overwrites them,
 * has to come first.
 */
#include "fusion/nlm/down2.h"

#include "fusion/nlm/window.h"

using namespace velmora;
using namespace velmora::nlm;

namespace {

constexpr int kSide = 2;
// 7 values: the total weight, 4 luma sums, one U and one V sum.
constexpr int kAccumulator = kAccumulatorSize<kSide>;
constexpr int kSamples = kAccumulator - 1;

// Calls visit(k, samples) for the blocks of a row, with pointers in the accumulator's order.
template <class Visit>
void for_each_block(const Image& image, int y, const Borders& borders, Visit visit) {
  const Samples samples(image);
  const int x = borders.left, step = samples.chroma_step();
  uint8_t *upper = samples.luma(x, y), *lower = samples.luma(x, y + 1);
  uint8_t *u = samples.u(x, y), *v = samples.v(x, y);
  const int blocks = (image.width - borders.left - borders.right) / kSide;
  for (int k = 0; k < blocks; ++k) {
    // The visitor gets pointers, not values, so the same walk serves to read frames and to write
    // the fused image.
    visit(k, std::array{upper + 2 * k, upper + 2 * k + 1, lower + 2 * k, lower + 2 * k + 1,
                        u + k * step, v + k * step});
  }
}

void SumWeightLine_RefStart_I420_NV21_Down2(Image* reference, int* accumulators, int y,
                                            int* borders) {
  for_each_block(*reference, y, Borders::from(borders), [=](int k, const auto& samples) {
    int32_t* sums = accumulators + k * kAccumulator;
    // Assigned, not added, which drops the previous row's sums. The reference takes the full
    // weight without a table.
    sums[0] = 1 << kFullWeightBits;
    for (int i = 0; i < kSamples; ++i) sums[1 + i] = *samples[i] << kFullWeightBits;
  });
}

void SumWeightLine_PadRow_Down2(int* row, int* column_sums, int columns) {
  RingRow(row, column_sums).append_virtual(columns);
}

}  // namespace

void SumWeightLineOperate_I420_NV21_Down2(int* column_sums, Image* frame, int* accumulators,
                                          int* luma_table, int* chroma_table, int y, int* borders) {
  for_each_block(*frame, y, Borders::from(borders), [=](int k, const auto& samples) {
    // The smallest exponent wins, so one component that differs is enough to lower the weight.
    // Exponents 5, 3 and 4 give 2^3 = 8: the total grows by 8, and a sample of 100 adds 800.
    const int exponent = std::min({luma_table[window_sum(column_sums, k, 0)],
                                   chroma_table[window_sum(column_sums, k, 1)],
                                   chroma_table[window_sum(column_sums, k, 2)]});
    int32_t* sums = accumulators + k * kAccumulator;
    sums[0] += 1 << exponent;
    for (int i = 0; i < kSamples; ++i) sums[1 + i] += *samples[i] << exponent;
  });
}

void SumWeightLine_Result_I420_NV21_Down2(Image* fused, int* accumulators, uint32_t* reciprocal,
                                          int fused_row) {
  for_each_block(*fused, fused_row, {}, [=](int k, const auto& samples) {
    const int32_t* sums = accumulators + k * kAccumulator;
    // The total weight is itself the index, so the table must reach the largest total that the
    // reference and the other frames can add up to. One factor serves all six samples in place of
    // six divisions.
    const uint32_t factor = reciprocal[sums[0]];
    for (int i = 0; i < kSamples; ++i) *samples[i] = weighted_mean(sums[1 + i], factor);
  });
}

int NLM_Array_Block_I420_NV21_Down2(Image* frames, Image* fused, int count, _tag_NLMARRAYINFO* nlm,
                                    int* luma_table, int* chroma_table, uint32_t* reciprocal,
                                    int reference, int* borders) {
  const Level level{frames, fused, nlm, reference, count, Borders::from(borders)};
  const auto finish = [&](int y) {
    SumWeightLine_RefStart_I420_NV21_Down2(&frames[reference], nlm->accumulators, y, borders);
    for (int f = 0; f < count; ++f) {
      if (f == reference) continue;
      SumWeightLineOperate_I420_NV21_Down2(nlm->column_sums[f], &frames[f], nlm->accumulators,
                                           luma_table, chroma_table, y, borders);
    }
    // The fused image starts below the top border: with a border of 4, level row 4 is fused row 0.
    SumWeightLine_Result_I420_NV21_Down2(fused, nlm->accumulators, reciprocal,
                                         y - level.borders.top);
  };
  return slide_window<kSide>(level, SumWeightLine_PadRow_Down2, finish, nullptr);
}

int image_fusion_weighted_sum_down2(Image* frames, Image* fused, _tag_NLMARRAYINFO* nlm,
                                    int /*border*/, __tag_FUSE_WEIGHT* weight, int reference,
                                    int count, int* borders) {
  return NLM_Array_Block_I420_NV21_Down2(frames, fused, count, nlm, weight->luma_tables[0],
                                         weight->chroma_tables[0], weight->reciprocal, reference,
                                         borders);
}
