// The tables that turn a difference between frames into a weight.
#pragma once

#include <array>
#include <cstdint>

#include <velmora/types.h>

// A table maps the sum of the differences of 25 blocks to an exponent in 0..8: the weight is 2^e.
struct __tag_FUSE_WEIGHT {
  int32_t count;  // of tables of each kind; all are alike, and the kernels use the first
  int32_t log2_count;
  int32_t** luma_tables;
  int32_t** chroma_tables;
  uint32_t* reciprocal;  // 2^22 / j, for every sum of weights j
};
static_assert(sizeof(void*) != 4 || sizeof(__tag_FUSE_WEIGHT) == 20);

// Builds `count` tables of each kind for the smoothing value values[0], which is at least 1: the
// larger, the more a frame may differ and still count. Returns 0, 2 for a count below 1, or 4.
VELMORA_API int Initi_Image_Weight_Param(void* memory, __tag_FUSE_WEIGHT* weight, int* values,
                                         int count);

// Frees the tables of a record that is built, or zeroed, or whose building failed.
VELMORA_API void Release_Image_Weight_Param(void* memory, __tag_FUSE_WEIGHT* weight);

// Fills table[i] with the exponent nearest to 256 * exp(-min(d^2, n - 1) / h), where d is i / 25
// or, in mode 0, the integer i / 15. Returns 0, or 4 without memory for n exponents.
VELMORA_API int compuate_weight_table(void* memory, int n, float h, int* table, int table_count,
                                      long mode);

namespace velmora {

inline constexpr int kWeightTableSize = 6400;
inline constexpr int kFullWeightBits = 8;  // the reference's exponent
inline constexpr int kReciprocalBits = 22;

// The rounded mean of a weighted sum. It stays below 2^31 on the way.
constexpr uint8_t weighted_mean(uint32_t sum, uint32_t reciprocal) {
  return (sum * reciprocal + (1 << (kReciprocalBits - 1))) >> kReciprocalBits;
}

// The records of a pyramid's levels, released on every path.
class OwnedWeights {
 public:
  static constexpr int kMaxLevels = 4;

  explicit OwnedWeights(void* memory) : memory_(memory) {}
  OwnedWeights(const OwnedWeights&) = delete;
  OwnedWeights& operator=(const OwnedWeights&) = delete;
  ~OwnedWeights() {
    for (__tag_FUSE_WEIGHT& level : levels_) Release_Image_Weight_Param(memory_, &level);
  }

  [[nodiscard]] int build(int level, int smoothing) {
    std::array<int, 8> values;
    values.fill(smoothing);
    return Initi_Image_Weight_Param(memory_, &levels_[level], values.data(), values.size());
  }

  __tag_FUSE_WEIGHT* get() { return levels_.data(); }

 private:
  void* memory_;
  std::array<__tag_FUSE_WEIGHT, kMaxLevels> levels_{};
};

}  // namespace velmora
