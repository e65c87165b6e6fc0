// The heart of the pyramid denoise: a 3 x 3 mean in which a neighbour weighs the less the more it
// differs from the centre, run over a block's reduced levels from coarse to fine.
#pragma once

#include <array>
#include <cstdint>

// Each fills 511 weights, for the differences -255..255. Sq falls as exp(-d^2 / 2 threshold) and
// keeps edges; it is all 0 for a threshold of 0. Lin falls as exp(-2 |d| / threshold).
void vktWeightTableSq(uint8_t* table, float threshold);
void vktWeightTableLin(uint8_t* table, float threshold);

// Denoises the rows y0 .. y1 - 1 of a block in place, with the Sq table inside the rectangle and
// the Lin table around it. The scratch holds a plane of level 1. Returns 4 without a pyramid. Here
// and below, the weight tables are passed by their centres.
int vktPyramidDenoiseBlock(void* memory, uint8_t* block, int width, int rows, int pitch, int top,
                           int bottom, int left, int right, int y0, int y1, int levels,
                           uint8_t* scratch, void* pyramid, int pyramid_size, const uint8_t* sq,
                           const uint8_t* lin, const int32_t* reciprocals);

// Filters a level. Each pixel of `correction` becomes the signed step from itself to the result.
void vktPyramidDenoiseLevel(const uint8_t* src, int width, int height, int pitch, int top,
                            int bottom, int left, int right, uint8_t* correction,
                            int correction_pitch, const uint8_t* sq, const uint8_t* lin,
                            const int32_t* reciprocals);

// One row of that, with `inner` for the columns max(left, 1) .. right - 1 and `outer` elsewhere.
void vktPyramidDenoiseRow(const uint8_t* above, const uint8_t* row, const uint8_t* below,
                          uint8_t* correction, int width, int left, int right, const uint8_t* inner,
                          const uint8_t* outer, const int32_t* reciprocals);

namespace velmora {

// The tables of one call.
struct DenoiseTables {
  static constexpr int kCentre = 255;
  using Weights = std::array<uint8_t, 512>;

  void fill(float luma_threshold, float chroma_threshold);

  std::array<int32_t, 9 * 255 + 1> reciprocals;  // of every sum of nine weights, in Q20
  Weights luma_sq, chroma_sq, luma_lin, chroma_lin;
};

}  // namespace velmora
