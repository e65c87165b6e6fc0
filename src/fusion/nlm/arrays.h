// The working arrays of the non-local-means fusion. Each thread needs its own.
#pragma once

#include <cstdint>

#include <velmora/enhancement.h>

// Differences come in threes: luma, U, V.
struct _tag_NLMARRAYINFO {
  int32_t width;                         // in block columns
  int32_t* row_sums[VKT_MAX_FRAMES];     // a ring of 5 rows of differences, summed from the left
  int32_t* column_sums[VKT_MAX_FRAMES];  // a 0, then the ring's total in each column
  int32_t* accumulators;                 // the weighted sums of one row of blocks
  int32_t accumulator_bytes;
};
static_assert(sizeof(void*) != 4 || sizeof(_tag_NLMARRAYINFO) == 108);

// The block columns that a level of this width takes with 4 x 4 and with 2 x 2 blocks.
VELMORA_API int GetNLMArrayMemory_Down4(int level_width);
VELMORA_API int GetNLMArrayWidth_Down2(int level_width);

// Returns 0, 2 unless there are 1 to 12 frames, or 4. A failure leaves nothing allocated.
VELMORA_API int AllocNLMArrayMemory(void* memory, int frames, int width, _tag_NLMARRAYINFO* nlm);
VELMORA_API void FreeNLMArrayMemory(void* memory, int frames, _tag_NLMARRAYINFO* nlm);

// Points pointers[0 .. arrays - 1] at zeroed arrays in one block. Returns 0 or 4.
VELMORA_API int Local_Array(void* memory, int** pointers, int per_array, int arrays);

// Frees that block, and clears pointers[0].
VELMORA_API void Releas_Array(void* memory, int** pointers, int arrays);

namespace velmora::nlm {

inline constexpr int kWindow = 5;  // blocks on a side of the window that frames are compared in
inline constexpr int kComponents = 3;

// The accumulator of a block of kSide x kSide pixels: the sum of the weights, the luma sums in
// row-major order, then the chroma sums as U, V pairs in the same order.
template <int kSide>
inline constexpr int kAccumulatorSize = 1 + 3 * (kSide * kSide) / 2;

}  // namespace velmora::nlm
