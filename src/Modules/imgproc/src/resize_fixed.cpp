/*
 * Scales a one-channel byte image with bilinear weights in integer arithmetic. For each
 * destination row, run finds two neighbouring source rows, stretches them to the destination width
 * in scratch, and blends them. Stretched rows are carried over from one destination row to the
 * next, which saves work when enlarging. The public functions choose the word size and the
 * precision.
 */
#include "kpr/imgproc/resize_fixed.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "platform/plane.h"

using namespace velmora;

namespace ivx {
namespace {

// Positions and weights have kBits fraction bits, and a blended row keeps kRowBits of them.
template <class Word, int kBits, int kRowBits>
class FixedResizer {
 public:
  // scratch must hold 4 * dst.width words: an index and a weight for each column, then the two
  // stretched rows. Calls running at the same time on different ranges each need their own.
  // Returns 0 when it refuses the arguments and 1 otherwise, even if the range is empty.
  static int run(const Range& range, Word* scratch, Plane<const uchar> src, Plane<uchar> dst) {
    if (!scratch || !src.data || !dst.data || src.empty() || dst.empty()) return 0;
    // Column indices are stored as Word, so with uint16_t the source can be at most 65536 pixels
    // wide.
    if (static_cast<uint32_t>(src.width - 1) > std::numeric_limits<Word>::max()) return 0;

    Word* columns = scratch;
    Word* upper = scratch + 2 * dst.width;
    Word* lower = upper + dst.width;
    for (int x = 0; x < dst.width; ++x) {
      const Sample sample = sample_of(x, src.width, dst.width);
      columns[2 * x] = sample.index;
      columns[2 * x + 1] = sample.weight;
    }

    // Starting from -1 would not do: a first row of 0 would equal held + 1 and swap in a buffer
    // that is still unfilled.
    int held = -2;  // the source row in `upper`
    for (int y = std::max(range.start, 0); y < std::min(range.end, dst.height); ++y) {
      const Sample sample = sample_of(y, src.height, dst.height);
      if (sample.index == held + 1) {
        // The old lower row is the new upper one, so just one row is left to stretch.
        std::swap(upper, lower);
      } else if (sample.index != held) {
        blend_across(src, sample.index, columns, dst.width, upper);
      }
      if (sample.index != held) blend_across(src, sample.index + 1, columns, dst.width, lower);
      held = sample.index;
      blend_down(upper, lower, sample.weight, dst.width, dst.row(y));
    }
    return 1;
  }

 private:
  static constexpr uint32_t kOne = 1 << kBits;

  // The first of two neighbouring source pixels, and its weight.
  struct Sample {
    int index;
    Word weight;
  };

  static Sample sample_of(int index, int64_t from, int to) {
    // From 4 pixels to 8 with 8 fraction bits the step is 128; index 3 gives 384, which is pixel 1
    // with weight 128.
    int64_t position = index * ((from * kOne + to / 2) / to);
    // A position at or past the last pixel becomes the whole of the one before it, so index + 1
    // stays in range for sources of two pixels or more.
    if (position >= (from - 1) * kOne) position = std::max<int64_t>(from - 2, 0) * kOne;
    return {static_cast<int>(position >> kBits), static_cast<Word>(kOne - position % kOne)};
  }

  static void blend_across(Plane<const uchar> src, int y, const Word* __restrict columns, int width,
                           Word* __restrict blended) {
    const uchar* left = src.clamped_row(y);
    const uchar* right = src.width > 1 ? left + 1 : left;
    for (int x = 0; x < width; ++x) {
      const uint32_t at = columns[2 * x], weight = columns[2 * x + 1];
      // With 8 and 8 bits the largest result is 255 * 256 = 65280, which still fits uint16_t.
      blended[x] = (left[at] * weight + right[at] * (kOne - weight)) >> (kBits - kRowBits);
    }
  }

  static void blend_down(const Word* __restrict upper, const Word* __restrict lower,
                         uint32_t weight, int width, uchar* __restrict dst) {
    for (int x = 0; x < width; ++x) {
      // The largest sums, 65280 * 256 for 8 bits and 4080 * 2^18 for 18, stay within uint32_t. The
      // shift drops the fraction without rounding.
      dst[x] = (upper[x] * weight + lower[x] * (kOne - weight)) >> (kBits + kRowBits);
    }
  }
};

}  // namespace

int pkfResizeSingleComponentBilinear(uint16_t* scratch, int unused, const uchar* src, int srcWidth,
                                     int srcHeight, int srcStep, uchar* dst, int dstWidth,
                                     int dstHeight, int dstStep) {
  return pkfResizeSingleComponentBilinear_Range({0, dstHeight}, scratch, unused, src, srcWidth,
                                                srcHeight, srcStep, dst, dstWidth, dstHeight,
                                                dstStep);
}

int pkfResizeSingleComponentBilinear_Range(const Range& range, uint16_t* scratch, int /*unused*/,
                                           const uchar* src, int srcWidth, int srcHeight,
                                           int srcStep, uchar* dst, int dstWidth, int dstHeight,
                                           int dstStep) {
  return FixedResizer<uint16_t, 8, 8>::run(range, scratch, {src, srcWidth, srcHeight, srcStep},
                                           {dst, dstWidth, dstHeight, dstStep});
}

int pkfResizeSingleComponentBilinear2_Range(const Range& range, uint32_t* scratch, int /*unused*/,
                                            const uchar* src, int srcWidth, int srcHeight,
                                            int srcStep, uchar* dst, int dstWidth, int dstHeight,
                                            int dstStep) {
  return FixedResizer<uint32_t, 18, 4>::run(range, scratch, {src, srcWidth, srcHeight, srcStep},
                                            {dst, dstWidth, dstHeight, dstStep});
}

}  // namespace ivx
