/*
 * Finds the direction of edges from Sobel gradients, and smooths the difference of two planes
 * along such directions. img_disp_dir feeds rows through img_disp_dir_sobel_row into a ring of
 * gradients, and direction_at judges a 5 x 5 window of it, so the ring must be centred on the row
 * being mapped. Img_Dif_Dir_Fusion turns a map's codes into pointer steps, which ties its table to
 * the order of the Direction codes. The img_up_sample functions stand apart and only enlarge a
 * plane.
 */
#include "filter/edge/edge_direction.h"

#include <cmath>

#include "kpr/core/matrix.h"
#include "platform/arithmetic.h"
#include "platform/buffer.h"
#include "platform/image.h"
#include "platform/result.h"

using namespace velmora;

namespace {

constexpr int kReach = 2;  // of the gradient window, and of the smoothing
constexpr int kRingRows = GradientRing::kRows;

// From the structure tensor of the ring's rows around column x.
Direction direction_at(const GradientRing& ring, int x) {
  constexpr float kMinStrength = 2000;
  constexpr double kMinCoherence = 0.6;
  // The strength is a whole number below 2^16, and so exact.
  float cross = 0, difference = 0, energy = 0, strength = 0;
  for (int i = 0; i < kRingRows; ++i) {
    // This begins at the oldest row. The energy can pass 2^24, where a float no longer holds every
    // whole number, so the order of the additions may matter and should not depend on the slot.
    const int slot = (ring.next + i) % kRingRows;
    for (int u = x - kReach; u <= x + kReach; ++u) {
      const float gx = ring.gx[slot][u];
      const float gy = ring.gy[slot][u];
      cross += gx * gy;
      difference += gy * gy - gx * gx;
      energy += gx * gx + gy * gy;
      strength += std::abs(gx) + std::abs(gy);
    }
  }
  // This also keeps a flat window, whose energy is 0, from the division below.
  if (strength < kMinStrength) return kNoDirection;

  const float diagonal = 2 * cross;
  // About 1 when all gradients lie along one line, and 0 when equal ones along x and y cancel out.
  const float coherence = std::sqrt(double{difference * difference + diagonal * diagonal}) / energy;
  if (coherence < kMinCoherence) return kNoDirection;
  // Brightness that grows to the right and downwards gives a positive diagonal, and the edge, at
  // right angles to that, rises to the right.
  if (std::abs(diagonal) > std::abs(difference)) return diagonal > 0 ? kRising : kFalling;
  return difference > 0 ? kAlongRow : kAlongColumn;
}

// False without memory.
bool map_directions(Plane<const uint8_t> input, Plane<uint8_t> map) {
  fill_plane(map, kNoDirection);
  const int end = input.height - 4;
  if (end <= kReach) return true;

  const Buffer<float> rows(nullptr, 2 * kRingRows + 2, input.width);
  if (!rows) return false;
  GradientRing ring;
  for (int slot = 0; slot < kRingRows; ++slot) {
    ring.gx[slot] = rows.row(2 + slot);
    ring.gy[slot] = rows.row(2 + kRingRows + slot);
  }
  const auto append = [&](int y) {
    img_disp_dir_sobel_row(input.width, input.clamped_row(y - 1), input.row(y), input.row(y + 1),
                           rows.row(0), rows.row(1), &ring);
  };

  // Rows 0 to 3 go in first; appending row y + 2 then makes the ring hold rows y - 2 to y + 2.
  for (int y = 0; y < 2 * kReach; ++y) append(y);
  for (int y = kReach; y < end; ++y) {
    append(y + kReach);
    for (int x = kReach; x < input.width - kReach; ++x) map.row(y)[x] = direction_at(ring, x);
  }
  return true;
}

template <int kFactor>
void repeat_pixels(Plane<const uint8_t> input, Plane<uint8_t> output) {
  fill_plane(output, 0);
  const int width = std::min(input.width * kFactor, output.width);
  const int height = std::min(input.height * kFactor, output.height);
  for (int y = 0; y < height; ++y) {
    const uint8_t* __restrict in = input.row(y / kFactor);
    uint8_t* __restrict out = output.row(y);
    int x = 0;
    for (int j = 0; j < width / kFactor; ++j) {
      for (int copy = 0; copy < kFactor; ++copy) out[x++] = in[j];
    }
    // The output's width may cut the last group: 3 pixels repeated 4 times into a width of 10
    // leave columns 8 and 9 to source pixel 2.
    for (; x < width; ++x) out[x] = in[x / kFactor];
  }
}

}  // namespace

void img_disp_dir(const ivx::Mat& src, ivx::Mat& dst) {
  ivx::Mat map;
  const bool mapped = is_grey(src) && create_matrix(map, {src.cols, src.rows}, CV_8UC1) &&
                      map_directions(plane_of<const uint8_t>(src), plane_of<uint8_t>(map));
  dst = mapped ? map : ivx::Mat();
}

void img_disp_dir_sobel_row(int width, const uint8_t* previous, const uint8_t* row,
                            const uint8_t* next, float* __restrict scratch1,
                            float* __restrict scratch2, GradientRing* ring) {
  if (width <= 0) return;
  float* rise = scratch1;
  float* smooth = scratch2;
  for (int x = 0; x < width; ++x) {
    rise[x] = static_cast<float>(next[x] - previous[x]);
    smooth[x] = static_cast<float>(previous[x] + 2 * row[x] + next[x]);
  }

  float* gx = ring->gx[ring->next];
  float* gy = ring->gy[ring->next];
  ring->next = (ring->next + 1) % kRingRows;
  const auto gradients = [&](int left, int x, int right) {
    gx[x] = smooth[right] - smooth[left];
    gy[x] = rise[left] + 2 * rise[x] + rise[right];
  };
  const int last = width - 1;
  // The ends use their own column in place of the missing neighbour. In a width of 1 all three are
  // column 0, and gx is 0.
  gradients(0, 0, std::min(1, last));
  for (int x = 1; x < last; ++x) gradients(x - 1, x, x + 1);
  gradients(std::max(last - 1, 0), last, last);
}

void img_up_sample2(Image* dst, const uint8_t* src, int width, int height, int src_pitch) {
  repeat_pixels<2>({src, width, height, src_pitch}, luma_of(*dst));
}

void img_up_sample4(Image* dst, const uint8_t* src, int width, int height, int src_pitch) {
  repeat_pixels<4>({src, width, height, src_pitch}, luma_of(*dst));
}

int Img_Dif_Dir_Fusion(void* memory, const Image* a, Image* b, const Image* map) {
  constexpr int kKeptRows = 8;
  if (!a || !b || !map) return kInvalidArgument;
  const Plane<const uint8_t> base = luma_of(*a);
  const Plane<uint8_t> other = luma_of(*b);
  const OwnedImage image(memory, round_up(base.width, 2), round_up(base.height, 2),
                         VELMORA_FORMAT_GREY);
  if (!image) return image.result();

  const Plane<uint8_t> differences = luma_of(*image);
  for (int y = 0; y < base.height; ++y) {
    // The 128 moves a signed difference into a byte: 130 over a base of 120 is stored as 138.
    std::transform(other.row(y), other.row(y) + base.width, base.row(y), differences.row(y),
                   [](int second, int first) { return second - first + 128; });
  }

  const int steps[] = {0, 1, 1 - differences.pitch, differences.pitch, differences.pitch + 1};
  for (int y = kKeptRows; y < base.height - kKeptRows; ++y) {
    const uint8_t* codes = luma_of(*map).row(y);
    for (int x = 0; x < base.width; ++x) {
      const int code = codes[x];
      // A code above kFalling would index past the end of `steps`.
      if (code == kNoDirection || code > kFalling) continue;
      if (code != kAlongColumn && (x < kReach || x >= base.width - kReach)) continue;
      const uint8_t* d = differences.row(y) + x;
      const int s = steps[code];
      // The weights add up to 16. A lone 138 among values of 128 gives 133, so a base of 120
      // becomes 125; where all five are 138, it becomes 130, as it was.
      const int smoothed = (d[-2 * s] + 3 * d[-s] + 8 * d[0] + 3 * d[s] + d[2 * s]) >> 4;
      other.row(y)[x] = saturate<uint8_t>(base.row(y)[x] + smoothed - 128);
    }
  }
  return kOk;
}
