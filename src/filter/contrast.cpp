/*
 * Copies the plane, measures its mean before changing anything, and maps each pixel through a
 * 256-entry table built from that mean and the level.
 */
#include "filter/contrast.h"

#include <array>
#include <numeric>

#include "platform/arithmetic.h"
#include "platform/plane.h"

using namespace velmora;

namespace {

constexpr int kMaxLevel = 255;

int rounded_mean(Plane<const uint8_t> plane) {
  const uint64_t count = static_cast<uint64_t>(plane.width) * plane.height;
  // Starting from half the count rounds to nearest: pixels 1 and 2 give (1 + 3) / 2 = 2. The
  // caller has ruled out an empty plane, which would divide by zero.
  uint64_t sum = count / 2;
  for (int y = 0; y < plane.height; ++y) {
    sum = std::accumulate(plane.row(y), plane.row(y) + plane.width, sum);
  }
  return static_cast<int>(sum / count);
}

uint8_t changed(int pixel, int mean, int level) {
  // The formula below would divide by zero at this level.
  if (level == kMaxLevel) return pixel > mean ? 255 : 0;
  // What is added to the distance from the mean, in 255ths of it.
  const int extra = level <= 0 ? level : kMaxLevel * kMaxLevel / (kMaxLevel - level) - kMaxLevel;
  // At level 128 extra is 512 - 255 = 257, so with mean 100 a pixel of 120 becomes 120 + 257 * 20
  // / 255 = 140.
  return saturate<uint8_t>(pixel + extra * (pixel - mean) / kMaxLevel);
}

}  // namespace

void ContrastEnhancement_C1(uint8_t* src, int width, int height, int src_pitch, uint8_t* dst,
                            int dst_pitch, int level) {
  const Plane<uint8_t> input{src, width, height, src_pitch};
  const Plane<uint8_t> output = dst ? Plane<uint8_t>{dst, width, height, dst_pitch} : input;
  if (!src || input.empty()) return;

  copy_plane(input, output);
  const int mean = rounded_mean(output);
  level = std::clamp(level, -kMaxLevel, kMaxLevel);
  std::array<uint8_t, 256> table;
  for (int pixel = 0; pixel < 256; ++pixel) table[pixel] = changed(pixel, mean, level);

  for (int y = 0; y < height; ++y) {
    uint8_t* row = output.row(y);
    for (int x = 0; x < width; ++x) row[x] = table[row[x]];
  }
}
