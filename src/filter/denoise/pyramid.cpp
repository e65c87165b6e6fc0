/*
 * Builds a chain of ever smaller levels inside one block of memory, and frees such a block.
 * vktGetPyramidSize and vktCreateGaussPyramid walk the levels with the same halving and the same
 * pitch and must stay in step, or the last level would run past the block. After the first, a
 * level is made from the one before it, and its header links back to that finer level, which is
 * how vktDestroyPyramid finds the start of the block.
 */
#include "filter/denoise/pyramid.h"

#include <algorithm>
#include <array>
#include <new>

#include <velmora/memory.h>

#include "platform/arithmetic.h"
#include "platform/buffer.h"
#include "platform/result.h"

using namespace velmora;

namespace {

constexpr int halved(int length) { return length - length / 2; }

// The weights (1, 2, 1), and the (1, 1) of an edge, as four source positions of weight 1 each.
using Taps = std::array<int, 4>;

Taps taps_of(int index, int block_end, int source_length) {
  const auto at = [&](int offset) { return std::min(2 * index + offset, source_length - 1); };
  if (index == 0) return {0, 0, at(1), at(1)};
  // With a block end of 3, a source length of 5 or 6 puts index 2 at the image's edge, with the
  // taps 3, 3, 4, 4. With a length of 8 the block ends inside the image, and the taps are 3, 4, 4,
  // 5.
  if (index == block_end - 1 && source_length <= 2 * block_end) {
    return {at(-1), at(-1), at(0), at(0)};
  }
  return {at(-1), at(0), at(0), at(1)};
}

void reduce_row(Plane<const uint8_t> input, const Taps& rows, uint8_t* __restrict out, int x0,
                int x1) {
  const uint8_t *a = input.row(rows[0]), *b = input.row(rows[1]);
  const uint8_t *c = input.row(rows[2]), *d = input.row(rows[3]);
  const auto mean = [&](const Taps& columns) {
    // The sum starts at half of 16, the total of the weights, to round. Its largest value, 8 + 16
    // * 255 = 4088, fits 16 bits.
    uint16_t sum = 8;
    for (const int x : columns) sum += a[x] + b[x] + c[x] + d[x];
    return static_cast<uint8_t>(sum >> 4);
  };
  for (int x = x0 + 1; x < x1 - 1; ++x) out[x] = mean({2 * x - 1, 2 * x, 2 * x, 2 * x + 1});
  // These two may touch an edge of the image. In a block one column wide they are the same column,
  // written twice with one value.
  for (const int x : {x0, x1 - 1}) out[x] = mean(taps_of(x, x1, input.width));
}

void decimate_row(const uint8_t* __restrict in, uint8_t* __restrict out, int count) {
  for (int x = 0; x < count; ++x) out[x] = in[2 * x];
}

}  // namespace

void vktDownscale2x2(const uint8_t* src, int src_height, int src_width, int src_pitch, uint8_t* dst,
                     int dst_height, int dst_width, int dst_pitch) {
  const Plane<const uint8_t> input{src, src_width, src_height, src_pitch};
  const Plane<uint8_t> output{dst, dst_width, dst_height, dst_pitch};
  if (input.empty() || output.empty()) return;
  const int pairs = std::min(src_width / 2, dst_width);
  for (int y = 0; y < dst_height; ++y) {
    const uint8_t* row = input.clamped_row(2 * y);
    decimate_row(row, output.row(y), pairs);
    // A source width of 5 gives two pairs, and its column 4 becomes the third pixel.
    if (pairs < dst_width) output.row(y)[pairs] = row[src_width - 1];
  }
}

int vktReduceBlock(const uint8_t* src, unsigned src_pitch, int src_width, int src_height, int x0,
                   int x1, int y0, int y1, uint8_t* dst, unsigned dst_pitch) {
  const Plane<const uint8_t> input{src, src_width, src_height, static_cast<int>(src_pitch)};
  const Plane<uint8_t> output{dst, x1, y1, static_cast<int>(dst_pitch)};
  if (input.empty() || x0 >= x1) return kOk;
  for (int y = y0; y < y1; ++y) {
    reduce_row(input, taps_of(y, y1, src_height), output.row(y), x0, x1);
  }
  return kOk;
}

int vktGetPyramidSize(int width, int height, int levels) {
  int64_t size = 0;
  // Stopping at kMaxBlockSize bounds the sum for a huge level count, as a length of 1 stays 1 when
  // halved.
  for (int i = 0; i < levels && size < kMaxBlockSize; ++i) {
    width = halved(std::max(width, 0));
    height = halved(std::max(height, 0));
    size += int64_t{sizeof(_tag_IMGPYRAMID)} + int64_t{height} * round_up(width, 4);
  }
  return saturate<int>(size);
}

_tag_IMGPYRAMID* vktCreateGaussPyramid(void* memory, const uint8_t* src, int width, int height,
                                       int pitch, int levels, void* buffer, int buffer_size) {
  const int size = vktGetPyramidSize(width, height, levels);
  if (levels <= 0 || width < 0 || height < 0 || size == kMaxBlockSize) return nullptr;
  if (!buffer || buffer_size < size) buffer = Buffer<uint8_t>(memory, size).release();
  if (!buffer) return nullptr;

  Plane<const uint8_t> from{src, width, height, pitch};
  _tag_IMGPYRAMID* level = nullptr;
  for (auto* header = static_cast<uint8_t*>(buffer); levels > 0; --levels) {
    const Plane<uint8_t> to{header + sizeof(_tag_IMGPYRAMID), halved(from.width),
                            halved(from.height), round_up(halved(from.width), 4)};
    if (level) {
      vktReduceBlock(from.data, from.pitch, from.width, from.height, 0, to.width, 0, to.height,
                     to.data, to.pitch);
    } else {
      vktDownscale2x2(src, height, width, pitch, to.data, to.height, to.width, to.pitch);
    }
    level = new (header) _tag_IMGPYRAMID{to.data, to.width, to.height, to.pitch, level};
    header = to.row(to.height);
    from = to;
  }
  return level;
}

void vktDestroyPyramid(void* memory, _tag_IMGPYRAMID* level) {
  while (level && level->finer) level = level->finer;
  // Level 1's header is the address that was allocated. A pyramid built in the caller's own buffer
  // must not come here, as that buffer would then be freed.
  if (level) MMemFree(memory, level);
}
