/*
 * Computes medians with fixed sequences of compare-and-exchange steps, so the work does not depend
 * on the data. The sequences are built at compile time, and one template, middle_values, runs them
 * either on single bytes or on vectors that hold sixteen pixels. Both forms then average the two
 * middle values with the same rounding, so they agree for the counts they share. The entry points
 * with a count argument check it and use it to index a table of instances.
 */
#include "fusion/merge/medians.h"

#include <algorithm>
#include <array>
#include <utility>

#include "platform/simd.h"

using namespace velmora;

namespace {

using BatchLanes = hn::FixedTag<uint8_t, kMedianBatch>;
using Batch = hn::Vec<BatchLanes>;

// Two places among the values: for the lesser of them, and for the greater.
struct Places {
  // `low` need not be the smaller index: the pair {2, 1} in the table for ten puts the lesser
  // value at place 2.
  int low;
  int high;
};

// Exchanges that leave the two middle values, which for an odd count are one, at known places.
struct Network {
  // Twelve values, the largest case, fill all 42 entries. A higher count would need a larger
  // array.
  std::array<Places, 42> exchanges;
  int size;
  Places middle;
};

// Batcher's odd-even merge sort. The compiler drops what the middle does not depend on.
constexpr Network sorting_network(int count) {
  // Five values give the middle {2, 2}, and six give {2, 3}.
  Network network{{}, 0, {(count - 1) / 2, count / 2}};
  // Sorted runs of length `run` are merged in pairs, with exchanges at ever smaller gaps. `leads`
  // stops a place from being used twice in one pass, and `same_merge` keeps an exchange within its
  // pair of runs. Four values give {0, 1}, {2, 3}, {0, 2}, {1, 3}, {1, 2}.
  for (int run = 1; run < count; run *= 2) {
    for (int gap = run; gap >= 1; gap /= 2) {
      for (int i = gap % run; i + gap < count; ++i) {
        const bool leads = (i - gap % run) / gap % 2 == 0;
        const bool same_merge = i / (2 * run) == (i + gap) / (2 * run);
        if (leads && same_merge) network.exchanges[network.size++] = {i, i + gap};
      }
    }
  }
  return network;
}

template <int kCount>
constexpr Network kNetwork = sorting_network(kCount);

// Shorter than a true selection, and off by one rank for some inputs. Results depend on its order.
template <>
constexpr Network kNetwork<10>{{{{1, 5}, {0, 4}, {3, 7}, {2, 6}, {0, 1}, {4, 5}, {2, 3}, {6, 7},
                                 {1, 4}, {3, 6}, {4, 7}, {2, 1}, {0, 3}, {8, 9}, {1, 3}, {5, 6},
                                 {4, 9}, {1, 8}, {9, 5}, {4, 8}, {3, 9}, {3, 4}, {8, 9}}},
                               23,
                               {4, 8}};

void order(uint8_t& low, uint8_t& high) {
  // Both values are copied first, because writing `low` would otherwise destroy an input of the
  // second line.
  const uint8_t a = low, b = high;
  low = std::min(a, b);
  high = std::max(a, b);
}

void order(Batch& low, Batch& high) {
  // The same exchange in each of the sixteen lanes independently; values never cross between
  // pixels.
  const Batch a = low, b = high;
  low = hn::Min(a, b);
  high = hn::Max(a, b);
}

template <int kCount, class Value>
HWY_INLINE std::pair<Value, Value> middle_values(Value (&values)[kCount]) {
#pragma GCC unroll 64
  // Works in place and leaves the other values in no promised order, so just the two middle places
  // may be read afterwards.
  for (int i = 0; i < kNetwork<kCount>.size; ++i) {
    order(values[kNetwork<kCount>.exchanges[i].low], values[kNetwork<kCount>.exchanges[i].high]);
  }
  return {values[kNetwork<kCount>.middle.low], values[kNetwork<kCount>.middle.high]};
}

template <int kCount>
uint8_t median_of(const uint8_t* source) {
  // The exchanges run on a copy, so the caller's values keep their order.
  uint8_t values[kCount];
  std::copy_n(source, kCount, values);
  const auto [a, b] = middle_values(values);
  // For an odd count a equals b and the result is a itself; for an even one, 10 and 13 give 24 >>
  // 1 = 12.
  return static_cast<uint8_t>((a + b + 1) >> 1);
}

template <int kCount>
void medians_of_batch(const uint8_t* queue, uint8_t* const* outputs) {
  const BatchLanes d;
  Batch values[kCount];
  // Each vector holds value k of all sixteen pixels, so the third value of pixel 5 comes from byte
  // 37. The load is unaligned, so the queue may start anywhere.
  for (int k = 0; k < kCount; ++k) values[k] = hn::LoadU(d, queue + k * kMedianBatch);
  const auto [a, b] = middle_values(values);
  uint8_t medians[kMedianBatch];
  hn::StoreU(hn::AverageRound(a, b), d, medians);
  // The pixels may be scattered, hence one store for each. All sixteen pointers are written
  // through, so a partly filled batch still needs valid pointers in its spare slots.
  for (int s = 0; s < kMedianBatch; ++s) *outputs[s] = medians[s];
}

}  // namespace

uint8_t GetMedianN_C(uint8_t* values, int count) {
  // Entries must stay in order of count without gaps, since count 3 selects entry 0.
  static constexpr std::array kMedians{median_of<3>,  median_of<4>, median_of<5>, median_of<6>,
                                       median_of<7>,  median_of<8>, median_of<9>, median_of<10>,
                                       median_of<11>, median_of<12>};
  if (count < kMinMedianCount || count > kMaxMedianCount) return 0;
  return kMedians[count - kMinMedianCount](values);
}

void GetMedianN_Neon_16X(uint8_t* queue, uint8_t** outputs, int count) {
  static constexpr std::array kMedians{
      GetMedian3_Neon_16X, GetMedian4_Neon_16X, GetMedian5_Neon_16X, GetMedian6_Neon_16X,
      GetMedian7_Neon_16X, GetMedian8_Neon_16X, GetMedian9_Neon_16X, GetMedian10_Neon_16X};
  // Counts of 11 and 12 have no batched form and leave the outputs untouched, so they have to go
  // through GetMedianN_C.
  if (count < kMinMedianCount || count > kMaxBatchedCount) return;
  kMedians[count - kMinMedianCount](queue, outputs);
}

void GetMedian3_Neon_16X(uint8_t* queue, uint8_t** outputs) { medians_of_batch<3>(queue, outputs); }
void GetMedian4_Neon_16X(uint8_t* queue, uint8_t** outputs) { medians_of_batch<4>(queue, outputs); }
void GetMedian5_Neon_16X(uint8_t* queue, uint8_t** outputs) { medians_of_batch<5>(queue, outputs); }
void GetMedian6_Neon_16X(uint8_t* queue, uint8_t** outputs) { medians_of_batch<6>(queue, outputs); }
void GetMedian7_Neon_16X(uint8_t* queue, uint8_t** outputs) { medians_of_batch<7>(queue, outputs); }
void GetMedian8_Neon_16X(uint8_t* queue, uint8_t** outputs) { medians_of_batch<8>(queue, outputs); }
void GetMedian9_Neon_16X(uint8_t* queue, uint8_t** outputs) { medians_of_batch<9>(queue, outputs); }
void GetMedian10_Neon_16X(uint8_t* queue, uint8_t** outputs) {
  medians_of_batch<10>(queue, outputs);
}
