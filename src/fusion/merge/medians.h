// Medians of 3 to 12 bytes: of one pixel, or of sixteen at a time.
#pragma once

#include <cstdint>

#include <velmora/types.h>

namespace velmora {

inline constexpr int kMedianBatch = 16;
inline constexpr int kMinMedianCount = 3;
inline constexpr int kMaxBatchedCount = 10;
inline constexpr int kMaxMedianCount = 12;

}  // namespace velmora

// The median of 3 to 12 values, else 0. An even count gives the rounded mean of the two middle
// values; of ten, about one input in fifty has a neighbour in rank stand in for one of the two.
VELMORA_API uint8_t GetMedianN_C(uint8_t* values, int count);

// The same medians for sixteen pixels. Value k of pixel s is queue[16 * k + s], and its median goes
// to *outputs[s]. A count outside 3..10 does nothing.
VELMORA_API void GetMedianN_Neon_16X(uint8_t* queue, uint8_t** outputs, int count);

VELMORA_API void GetMedian3_Neon_16X(uint8_t* queue, uint8_t** outputs);
VELMORA_API void GetMedian4_Neon_16X(uint8_t* queue, uint8_t** outputs);
VELMORA_API void GetMedian5_Neon_16X(uint8_t* queue, uint8_t** outputs);
VELMORA_API void GetMedian6_Neon_16X(uint8_t* queue, uint8_t** outputs);
VELMORA_API void GetMedian7_Neon_16X(uint8_t* queue, uint8_t** outputs);
VELMORA_API void GetMedian8_Neon_16X(uint8_t* queue, uint8_t** outputs);
VELMORA_API void GetMedian9_Neon_16X(uint8_t* queue, uint8_t** outputs);
VELMORA_API void GetMedian10_Neon_16X(uint8_t* queue, uint8_t** outputs);
