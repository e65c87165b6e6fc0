/*
 * Reduces the samples of a slice to output pixels, one row at a time. merge_row asks GhostRow for
 * the mask at each column, rebuilds KeptFrames when the mask changes, and then either writes luma
 * at once or hands the samples to MedianQueues, which writes medians in batches. Chroma is
 * averaged directly on the rows that have it. The queues live in the caller's scratch and must be
 * flushed before the row ends, because they hold the last pixels back.
 */
#include "fusion/merge/merge_rows.h"

#include <algorithm>
#include <array>
#include <new>
#include <utility>

#include "fusion/merge/medians.h"
#include "fusion/merge/slice_layout.h"
#include "platform/arithmetic.h"
#include "platform/band.h"
#include "platform/buffer.h"

using namespace velmora;
using namespace velmora::merge;

namespace {

// The frames that a ghost mask leaves, in order.
struct KeptFrames {
  // A set bit i drops frame i: with four frames, mask 0b0101 keeps frames 1 and 3 and gives a
  // count of 2.
  KeptFrames(uint16_t ghosts, int frame_count) : mask(ghosts) {
    for (int i = 0; i < frame_count; ++i) {
      if (!(ghosts >> i & 1)) frames[count++] = static_cast<uint8_t>(i);
    }
  }

  // With no frame kept the sum is 0, and the divisor of at least 1 turns that into 0 instead of a
  // division by zero.
  uint8_t mean(const uint8_t* samples) const {
    unsigned sum = 0;
    for (int k = 0; k < count; ++k) sum += samples[frames[k]];
    return static_cast<uint8_t>(sum / std::max(count, 1));
  }

  uint16_t mask;
  int count = 0;
  std::array<uint8_t, kMaxMedianCount> frames{};
};

// The pixels of one output row that wait for their median, in one queue for each number of values.
class MedianQueues {
 public:
  explicit MedianQueues(uint8_t* row) : row_(row) {}

  void push(const uint8_t* samples, const KeptFrames& kept, int x) {
    const int count = kept.count, queue = count - kMinMedianCount, entry = sizes_[queue]++;
    uint8_t* values = values_of(count) + entry;
    // Value k of neighbouring entries lies side by side, so a full queue is count vectors of
    // kMedianBatch bytes, the form that drain hands to the batched median.
    for (int k = 0; k < count; ++k) values[k * kMedianBatch] = samples[kept.frames[k]];
    columns_[queue][entry] = x;
    if (entry == kMedianBatch - 1) drain(count);
  }

  void flush() {
    for (int count = kMinMedianCount; count <= kMaxMedianCount; ++count) drain(count);
  }

 private:
  static constexpr int kQueues = kMaxMedianCount - kMinMedianCount + 1;
  static constexpr int kVectors = kQueues * (kMinMedianCount + kMaxMedianCount) / 2;

  // The queues before it have 3 + 4 + ... + (count - 1) vectors.
  uint8_t* values_of(int count) { return values_ + (count * (count - 1) / 2 - 3) * kMedianBatch; }

  void drain(int count) {
    // The size is reset here, so flush may drain an empty queue, for which the loops do nothing.
    const int queue = count - kMinMedianCount, size = std::exchange(sizes_[queue], 0);
    uint8_t* values = values_of(count);
    uint8_t* outputs[kMedianBatch];
    for (int s = 0; s < size; ++s) outputs[s] = row_ + columns_[queue][s];

    if (size == kMedianBatch && count <= kMaxBatchedCount) {
      GetMedianN_Neon_16X(values, outputs, count);
      return;
    }
    for (int s = 0; s < size; ++s) {
      uint8_t pixel[kMaxMedianCount];
      for (int k = 0; k < count; ++k) pixel[k] = values[k * kMedianBatch + s];
      *outputs[s] = GetMedianN_C(pixel, count);
    }
  }

  uint8_t* row_;
  int32_t columns_[kQueues][kMedianBatch];  // addresses of 64 bits would not fit the scratch
  uint8_t sizes_[kQueues] = {};
  alignas(kMedianBatch) uint8_t values_[kVectors * kMedianBatch];
};

// The alignment is added because align_for may have to move the start forward within the scratch.
static_assert(sizeof(MedianQueues) + alignof(MedianQueues) <= kMergeScratchBytes);

// The ghost map as one output row sees it. Rounded steps may pass its edge, so they stop there.
class GhostRow {
 public:
  GhostRow(const Image* map, const Rect* crop, float scale_x, float scale_y, int y) {
    // Without a map the defaults stay: a step and a last index of 0 make at() return kNoGhosts for
    // any column.
    if (!map || !map->plane[0]) return;
    const Plane<const uint16_t> masks{reinterpret_cast<const uint16_t*>(map->plane[0]), map->width,
                                      map->height, map->pitch[0]};
    const int top = crop ? crop->top : 0, left = crop ? crop->left : 0;
    masks_ = masks.clamped_row(top + truncate_to_int(static_cast<float>(y) * (1 / scale_y))) + left;
    // For a scale of 2 the step is 32768, so column 5 reads mask 5 * 32768 >> 16 = 2.
    step_ = truncate_to_int(kSliceOne / scale_x + 0.5f);
    last_ = masks.width - 1 - left;
  }

  uint16_t at(int x) const {
    // The product needs 64 bits: a step of 65536 at column 32768 is already 2^31.
    return masks_[std::min<int64_t>(int64_t{x} * step_ >> kSliceFractionBits, last_)];
  }

 private:
  static constexpr uint16_t kNoGhosts = 0;

  const uint16_t* masks_ = &kNoGhosts;
  int step_ = 0;
  int last_ = 0;
};

void merge_row(SliceRow slice, GhostRow ghosts, int reference, const Image& output, int y,
               Band columns, uint8_t* scratch) {
  uint8_t* luma = luma_of(output).row(y);
  const Channel first = chroma_channel(output, 0), second = chroma_channel(output, 1);
  MedianQueues& queues = *new (align_for<MedianQueues>(scratch)) MedianQueues(luma);

  KeptFrames kept(0, slice.count);
  for (int x = columns.begin; x < columns.end; ++x) {
    if (const uint16_t mask = ghosts.at(x); mask != kept.mask) kept = {mask, slice.count};
    const uint8_t* samples = slice.luma(x);
    if (kept.count >= kMinMedianCount) {
      queues.push(samples, kept, x);
    } else if (kept.count == 2) {
      luma[x] = static_cast<uint8_t>((samples[kept.frames[0]] + samples[kept.frames[1]] + 1) >> 1);
    } else {
      // With one frame or none kept, the reference's sample is used even if its own bit is set.
      luma[x] = samples[reference];
    }
    if (slice.has_chroma && x % 2 == 1) {
      first.at(x / 2, y / 2) = kept.mean(slice.chroma(x - 1, 0));
      second.at(x / 2, y / 2) = kept.mean(slice.chroma(x - 1, 1));
    }
  }
  queues.flush();
}

}  // namespace

void MedianShiftAdd_MergeRows(Image* slice, int count, int reference, Image** ghost_maps,
                              float scale_x, float scale_y, int y, Image* output, int x0, int x1,
                              uint8_t* scratch, Rect* crop) {
  const Image* map = ghost_maps ? ghost_maps[0] : nullptr;
  for (int k = 0; k < slice->height; ++k) {
    // The scratch is reused from row to row, which works because merge_row flushes its queues
    // before it returns.
    merge_row({luma_of(*slice).row(k), count, k % 2 == 0},
              GhostRow(map, crop, scale_x, scale_y, y + k), reference, *output, y + k, {x0, x1},
              scratch);
  }
}
