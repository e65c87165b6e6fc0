/*
 * Blurs 8-bit planes by summing three rows into a 16-bit line and then filtering that line across
 * into the destination. Holding one line of sums is what lets source and destination be the same
 * plane. The difference uses the same loop and turns rows into marks as soon as the blur is done
 * with them. The cropped variants move the pointers to a region and run the plain routines on it,
 * while the last routine keeps the sums of all rows before it writes any.
 */
#include "fusion/ghost/gaussian3x3.h"

#include <algorithm>

#include "fusion/ghost/region.h"
#include "platform/binomial.h"
#include "platform/buffer.h"
#include "platform/result.h"

using namespace velmora;

namespace {

constexpr int kDifferenceMargin = 16;

// The results of pkfFilterGaussian3x3u8.
constexpr int kTooSmall = -1;
constexpr int kNoBuffer = -2;

// The sums stay unrounded. They reach at most 4 * 255 = 1020, and the pass across at most 4080, so
// 16 bits are enough.
void sum_down(const uint8_t* above, const uint8_t* row, const uint8_t* below,
              uint16_t* __restrict sums, int length) {
  const uint8_t* rows[] = {above, row, below};
  for (int x = 0; x < length; ++x) sums[x] = binomial<3>([&](int i) { return rows[i][x]; });
}

// Reads kChannels sums beyond either end.
template <int kChannels>
void sum_across(const uint16_t* __restrict sums, uint8_t* __restrict row, int length) {
  for (int x = 0; x < length; ++x) {
    // Neighbours are one pixel apart, not one byte: for pairs, byte 6 is filtered with bytes 4 and
    // 8, which belong to the same channel.
    const uint16_t sum = binomial<3>([&](int i) { return sums[x + (i - 1) * kChannels]; });
    // The weights add up to 16, and the 8 rounds to nearest with halves going up: a sum of 40
    // gives 3.
    row[x] = static_cast<uint16_t>(sum + 8) >> 4;
  }
}

// Calls finished(y) for each row, once the blur neither reads nor writes it any more.
template <int kChannels, class Finished>
int blur(void* memory, Plane<const uint8_t> source, Plane<uint8_t> destination, Finished finished) {
  const int length = source.width, last = source.height - 1;
  // The length counts bytes, so three pairs need 6. An empty region is refused here too.
  if (!source.data || !destination.data || length < 3 * kChannels || source.height < 3) {
    return kInvalidArgument;
  }
  const Buffer<uint16_t> buffer(memory, int64_t{length} + 2 * kChannels);
  if (!buffer) return kOutOfMemory;

  uint16_t* sums = buffer.data() + kChannels;
  for (int y = 0; y <= last; ++y) {
    sum_down(source.reflected_row(y - 1), source.row(y), source.reflected_row(y + 1), sums, length);
    // Mirrors the line without repeating its end. With one channel and a length of 8, place -1
    // gets the sum of 1, and place 8 that of 6.
    std::copy_n(sums + kChannels, kChannels, sums - kChannels);
    std::copy_n(sums + length - 2 * kChannels, kChannels, sums + length);
    sum_across<kChannels>(sums, destination.row(y), length);
    // One row late, because in place the row just written is read again as the upper neighbour of
    // the next. Marking it at once would feed 0 and 255 into the blur.
    if (y > 0) finished(y - 1);
  }
  finished(last);
  return kOk;
}

void mark_differences(uint8_t* __restrict row, const uint8_t* __restrict other, int16_t threshold,
                      int width) {
  for (int x = 0; x < width; ++x) {
    const uint8_t difference = std::max(row[x], other[x]) - std::min(row[x], other[x]);
    row[x] = difference > threshold ? 255 : 0;
  }
}

// Just the moved pointer is taken from the crop, so the plane's size is left out.
template <class T>
T* corner_of(const Rect& region, T* plane, int pitch) {
  return Plane<T>{.data = plane, .pitch = pitch}.crop(region).data;
}

}  // namespace

int GaussianBlur3x3(void* memory, const uint8_t* src, int width, int height, int src_pitch,
                    uint8_t* dst, int dst_pitch) {
  return blur<1>(memory, {src, width, height, src_pitch}, {dst, width, height, dst_pitch},
                 [](int) {});
}

int GaussianBlur3x3_C2(void* memory, const uint8_t* src, int pairs, int height, int src_pitch,
                       uint8_t* dst, int dst_pitch) {
  // Doubling in 64 bits and then clamping keeps a huge count from wrapping to a negative length.
  const int length = saturate<int>(2 * int64_t{pairs});
  return blur<2>(memory, {src, length, height, src_pitch}, {dst, length, height, dst_pitch},
                 [](int) {});
}

int Rt_GaussianBlur3x3(void* memory, const uint8_t* src, int width, int height, int src_pitch,
                       uint8_t* dst, int dst_pitch, int crop_active, int window_mode,
                       const Rect* crop) {
  if (!src || !dst) return kInvalidArgument;
  const Rect region = region_of(crop_active, crop, kGhostMargin, /*step=*/2, width, height);
  Rect target = region;
  // A region that is the whole plane keeps the plane's own coordinates in dst, even in window
  // mode.
  if (window_mode && !covers(region, width, height)) {
    const Rect window = centre_window(width, height);
    if (!encloses(window, region)) return kInvalidArgument;
    target = seen_from(window, region);
  }
  // The blur mirrors at the region's rim, so values there differ from a blur of the whole plane.
  // The margin keeps that rim away from the crop, except at the plane's own edges.
  return GaussianBlur3x3(memory, corner_of(region, src, src_pitch), width_of(region),
                         height_of(region), src_pitch, corner_of(target, dst, dst_pitch),
                         dst_pitch);
}

int CalcDiff2(void* memory, const uint8_t* src, int width, int height, int src_pitch, uint8_t* dst,
              int dst_pitch, const uint8_t* other, int threshold) {
  if (!other) return kInvalidArgument;
  const Plane<uint8_t> mask{dst, width, height, dst_pitch};
  const Plane<const uint8_t> expected{other, width, height, dst_pitch};
  return blur<1>(memory, {src, width, height, src_pitch}, mask, [&](int y) {
    // A plain cast would turn a threshold of 40000 into a negative number and mark every pixel;
    // clamped to 32767 it marks none.
    mark_differences(mask.row(y), expected.row(y), saturate<int16_t>(threshold), width);
  });
}

int Rt_CalcDiff2(void* memory, const uint8_t* src, int width, int height, int src_pitch,
                 uint8_t* dst, int dst_pitch, const uint8_t* other, int threshold, long crop_active,
                 const Rect* crop) {
  if (!src || !dst || !other) return kInvalidArgument;
  // The planes share one coordinate system, so the same corner serves all three. Pixels of dst
  // outside the region keep their values.
  const Rect region = region_of(crop_active, crop, kDifferenceMargin, /*step=*/2, width, height);
  return CalcDiff2(memory, corner_of(region, src, src_pitch), width_of(region), height_of(region),
                   src_pitch, corner_of(region, dst, dst_pitch), dst_pitch,
                   corner_of(region, other, dst_pitch), threshold);
}

int pkfFilterGaussian3x3u8(const uint8_t* src, uint8_t* dst, int width, int height, int pitch) {
  if (!src || !dst) return kNoBuffer;
  if (width < 2 || height < 2) return kTooSmall;
  const Plane<const uint8_t> source{src, width, height, pitch};
  const Plane<uint8_t> destination{dst, width, height, pitch};
  const Buffer<uint16_t> sums(nullptr, height, width);
  if (!sums) return kNoBuffer;

  for (int y = 0; y < height; ++y) {
    // At the top and bottom the row stands in for both neighbours. Its weights then add up to 4
    // times itself, so it is not filtered vertically but has the same scale as the others.
    const int reach = y > 0 && y < height - 1 ? 1 : 0;
    sum_down(source.row(y - reach), source.row(y), source.row(y + reach), sums.row(y), width);
  }
  for (int y = 0; y < height; ++y) {
    sum_across<1>(sums.row(y) + 1, destination.row(y) + 1, width - 2);
    // The side columns have just the vertical sum, whose weights add up to 4. They are cut down
    // rather than rounded, and the four corners come out unchanged.
    for (const int x : {0, width - 1}) destination.row(y)[x] = sums.row(y)[x] >> 2;
  }
  return kOk;
}
