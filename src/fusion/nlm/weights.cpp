/*
 * Builds the lookup tables that turn a summed difference into a power-of-two weight, and the
 * reciprocals that replace division by a sum of weights. One exponential curve is sampled over
 * squared differences, then spread over the table's index, and the finished table is copied for
 * every level of both kinds. A record is zeroed before it is filled, so one that is only partly
 * built can be released in the usual way.
 */
#include "fusion/nlm/weights.h"

#include <array>
#include <bit>
#include <cmath>
#include <utility>

#include "platform/arithmetic.h"
#include "platform/buffer.h"
#include "platform/result.h"

using namespace velmora;

namespace {

constexpr int kReciprocalCount = 3084;

// At 15 h, the weight has long fallen to the least.
constexpr int kExponentsPerH = 15;

// Counts the steps below the weight: 0 for a weight up to 1, 8 for one above 240. A weight of 100
// passes six steps and so becomes 2^6 = 64.
int exponent_of(int weight) {
  constexpr std::array kSteps = {1, 3, 6, 13, 25, 58, 120, 240};
  return std::ranges::count_if(kSteps, [&](int step) { return weight > step; });
}

// Returns `count` pointers into one block of tables, or null.
int32_t** allocate_tables(void* memory, int count) {
  int32_t** pointers = allocate_array<int32_t*>(memory, count);
  Buffer<int32_t> tables(memory, count, kWeightTableSize);
  if (!pointers || !tables) {
    free_array(memory, pointers);
    return nullptr;
  }
  // The tables share one block, and pointers[0] is its start, by which it is freed later.
  int32_t* first = tables.release();
  for (int i = 0; i < count; ++i) pointers[i] = first + i * kWeightTableSize;
  return pointers;
}

bool build(void* memory, __tag_FUSE_WEIGHT& weight, int h) {
  weight.luma_tables = allocate_tables(memory, weight.count);
  weight.chroma_tables = allocate_tables(memory, weight.count);
  weight.reciprocal = Buffer<uint32_t>(memory, kReciprocalCount).release();
  if (!weight.luma_tables || !weight.chroma_tables || !weight.reciprocal) return false;

  int32_t* table = weight.luma_tables[0];
  const int n = saturate<int>(int64_t{h} * kExponentsPerH);
  if (compuate_weight_table(memory, n, h, table, kWeightTableSize, /*mode=*/1) != kOk) return false;
  for (int i = 0; i < weight.count; ++i) {
    if (i > 0) std::copy_n(table, kWeightTableSize, weight.luma_tables[i]);
    std::copy_n(table, kWeightTableSize, weight.chroma_tables[i]);
  }
  // Entry 0 equals entry 1, which avoids dividing by zero. For j = 3 the entry is 4194304 / 3 =
  // 1398101, with which weighted_mean turns a sum of 300 into 100.
  for (int j = 0; j < kReciprocalCount; ++j) {
    weight.reciprocal[j] = (1 << kReciprocalBits) / std::max(j, 1);
  }
  return true;
}

}  // namespace

int compuate_weight_table(void* memory, int n, float h, int* table, int table_count, long mode) {
  n = std::max(n, 1);
  const auto square_at = [&](int i) {
    const float mean = static_cast<float>(i) * 0.04f;
    const int64_t square = mode ? truncate_to_int(mean * mean) : int64_t{i / 15} * (i / 15);
    return static_cast<int>(std::min<int64_t>(square, n - 1));
  };
  // square_at does not fall as i grows, so its value at table_count bounds every index used below.
  const Buffer<int32_t> exponents(memory, square_at(table_count) + 1);
  if (!exponents) return kOutOfMemory;

  // The curve only falls, so it is followed no further than to its first 0.
  exponents.fill(0);
  const float inverse = 1.0f / (h > 0 ? h : 1.0f);
  for (int b = 0; b < exponents.size(); ++b) {
    const double power = static_cast<float>(-b) * inverse;
    // With h = 50 and b = 100, 256 * exp(-2) + 0.5 is about 35.1, cut to 35, which gives exponent
    // 5.
    exponents[b] = exponent_of(truncate_to_int(0.5 + std::exp(power) * 256.0));
    if (exponents[b] == 0) break;
  }
  for (int i = 0; i < table_count; ++i) table[i] = exponents[square_at(i)];
  return kOk;
}

// Overwrites the record without freeing what it held, so a built one must be released first.
int Initi_Image_Weight_Param(void* memory, __tag_FUSE_WEIGHT* weight, int* values, int count) {
  *weight = {};
  if (count < 1) return kInvalidArgument;
  weight->count = count;
  // The logarithm is rounded up: 5 to 8 tables give 3, a single one gives 0.
  weight->log2_count = std::bit_width(static_cast<unsigned>(count - 1));
  if (build(memory, *weight, std::max(values[0], 1))) return kOk;
  Release_Image_Weight_Param(memory, weight);
  return kOutOfMemory;
}

// The pointers are cleared because OwnedWeights releases a level again after its building has
// failed.
void Release_Image_Weight_Param(void* memory, __tag_FUSE_WEIGHT* weight) {
  if (!weight) return;
  for (int32_t** tables : {weight->luma_tables, weight->chroma_tables}) {
    if (tables) MMemFree(memory, tables[0]);
    free_array(memory, tables);
  }
  weight->luma_tables = weight->chroma_tables = nullptr;
  MMemFree(memory, std::exchange(weight->reciprocal, nullptr));
}
