/*
 * Allocates the difference arrays of the frames and one row of accumulators, and frees them again.
 * The two size functions turn a level's width into the column count that the allocation takes.
 */
#include "fusion/nlm/arrays.h"

#include <utility>

#include "platform/buffer.h"
#include "platform/result.h"

using namespace velmora;
using namespace velmora::nlm;

int GetNLMArrayMemory_Down4(int level_width) { return (level_width >> 2) + kWindow; }

int GetNLMArrayWidth_Down2(int level_width) { return (level_width >> 1) + kWindow; }

int AllocNLMArrayMemory(void* memory, int frames, int width, _tag_NLMARRAYINFO* nlm) {
  *nlm = {};
  if (frames < 1 || frames > VKT_MAX_FRAMES) return kInvalidArgument;
  constexpr int kColumnBytes = kAccumulatorSize<4> * sizeof(int32_t);
  // The bound is for 4 x 4 blocks, with 25 values or 100 bytes a column; the 7 values of a 2 x 2
  // block fit in the same space.
  if (width < 1 || width > kMaxBlockSize / kColumnBytes) return kOutOfMemory;

  if (Local_Array(memory, nlm->row_sums, width * kWindow * kComponents, frames) == kOk &&
      Local_Array(memory, nlm->column_sums, width * kComponents, frames) == kOk) {
    nlm->accumulators = Buffer<int32_t>(memory, width, kAccumulatorSize<4>).release();
  }
  if (!nlm->accumulators) {
    // The structure was cleared at the start, so pointers that were not reached are null here.
    FreeNLMArrayMemory(memory, frames, nlm);
    return kOutOfMemory;
  }
  nlm->width = width;
  nlm->accumulator_bytes = width * kColumnBytes;
  return kOk;
}

void FreeNLMArrayMemory(void* memory, int frames, _tag_NLMARRAYINFO* nlm) {
  if (!nlm) return;
  Releas_Array(memory, nlm->row_sums, frames);
  Releas_Array(memory, nlm->column_sums, frames);
  MMemFree(memory, std::exchange(nlm->accumulators, nullptr));
}

int Local_Array(void* memory, int** pointers, int per_array, int arrays) {
  pointers[0] = nullptr;
  if (per_array < 1 || arrays < 1) return kOutOfMemory;
  Buffer<int> block(memory, arrays, per_array);
  if (!block) return kOutOfMemory;
  block.fill(0);
  pointers[0] = block.release();
  // Only pointers[0] owns memory. The others point into its block and dangle once it is released.
  for (int k = 1; k < arrays; ++k) pointers[k] = pointers[0] + k * per_array;
  return kOk;
}

void Releas_Array(void* memory, int** pointers, int /*arrays*/) {
  if (pointers) MMemFree(memory, std::exchange(pointers[0], nullptr));
}
