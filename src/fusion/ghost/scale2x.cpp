/*
 * Converts 8-bit planes between full and half size. The plain functions check that the sizes match
 * exactly and then work on whole planes. The Rt_ functions first narrow both planes to
 * corresponding regions and pass the results to the plain ones, so the pixel work and the size
 * check exist once. Pixels outside the narrowed destination are left as they were.
 */
#include "fusion/ghost/scale2x.h"

#include "filter/denoise/expand.h"
#include "fusion/ghost/region.h"
#include "platform/result.h"

using namespace velmora;

namespace {

// Both margins are multiples of 4, so adding them keeps the region's corners on the step that
// narrow() rounds to.
constexpr int kReductionMargin = 64;
constexpr int kEnlargementMargin = 8;

bool is_double(Plane<const uint8_t> large, Plane<const uint8_t> small) {
  // The doubling is done in 64 bits, so a very large side cannot overflow and pass as a match.
  return large.data && small.data && large.width == 2 * int64_t{small.width} &&
         large.height == 2 * int64_t{small.height};
}

// Narrows both planes to the region around an active crop. False when the small one lacks it.
template <class Large, class Small>
bool narrow(Plane<Large>& large, Plane<Small>& small, bool crop_active, const Rect* crop,
            int margin) {
  // The step keeps the unclipped edges even, so they halve exactly. With a margin of 8, columns
  // 101 to 203 become 92 to 212, and 46 to 106 in the small plane: 120 columns against 60.
  const Rect region = region_of(crop_active, crop, margin, /*step=*/4, large.width, large.height);
  // Here the planes stay as they are, even if null or mismatched; is_double rejects those later.
  if (covers(region, large.width, large.height)) return true;
  const Rect half = half_size(region);
  // This has to come before the cropping, which would otherwise move the small plane's pointer to
  // pixels it does not have.
  if (!large.data || !small.data || !encloses({0, 0, small.width, small.height}, half)) {
    return false;
  }
  large = large.crop(region);
  small = small.crop(half);
  return true;
}

void reduce_row(const uint8_t* upper, const uint8_t* lower, uint8_t* __restrict row, int width) {
  for (int x = 0; x < width; ++x) {
    // Adding 2 before the shift rounds to nearest: 1, 2, 2 and 2 give 9 >> 2 = 2, where plain
    // truncation would give 1. The sum is an int of at most 1022, so it cannot overflow.
    row[x] = (upper[2 * x] + upper[2 * x + 1] + lower[2 * x] + lower[2 * x + 1] + 2) >> 2;
  }
}

}  // namespace

int GrayImageDownArea2x(const uint8_t* src, uint8_t* dst, int src_width, int src_height,
                        int src_pitch, int dst_width, int dst_height, int dst_pitch) {
  const Plane<const uint8_t> large{src, src_width, src_height, src_pitch};
  const Plane<uint8_t> small{dst, dst_width, dst_height, dst_pitch};
  if (!is_double(large, small)) return kInvalidArgument;
  for (int y = 0; y < small.height; ++y) {
    // The size check guarantees that row 2 * y + 1 exists for the last y as well.
    reduce_row(large.row(2 * y), large.row(2 * y + 1), small.row(y), small.width);
  }
  return kOk;
}

int GrayImageUpLinear2x(const uint8_t* src, uint8_t* dst, int src_width, int src_height,
                        int src_pitch, int dst_width, int dst_height, int dst_pitch) {
  const Plane<const uint8_t> small{src, src_width, src_height, src_pitch};
  const Plane<uint8_t> large{dst, dst_width, dst_height, dst_pitch};
  if (!is_double(large, small)) return kInvalidArgument;
  // The ranges start at 0 and span the plane as given, because narrow() has already moved the
  // pointers for a cropped call.
  vktExpandBlock(large.data, large.width, large.height, large.pitch, 0, large.width, 0,
                 large.height, small.data, small.pitch, 0, 0);
  return kOk;
}

int Rt_GrayImageDownArea2x(const uint8_t* src, uint8_t* dst, int src_width, int src_height,
                           int src_pitch, int dst_width, int dst_height, int dst_pitch,
                           int crop_active, const Rect* crop) {
  Plane<const uint8_t> large{src, src_width, src_height, src_pitch};
  Plane<uint8_t> small{dst, dst_width, dst_height, dst_pitch};
  if (!narrow(large, small, crop_active, crop, kReductionMargin)) return kInvalidArgument;
  return GrayImageDownArea2x(large.data, small.data, large.width, large.height, large.pitch,
                             small.width, small.height, small.pitch);
}

int Rt_GrayImageUpLinear2x(const uint8_t* src, uint8_t* dst, int src_width, int src_height,
                           int src_pitch, int dst_width, int dst_height, int dst_pitch,
                           long crop_active, const Rect* crop) {
  Plane<const uint8_t> small{src, src_width, src_height, src_pitch};
  Plane<uint8_t> large{dst, dst_width, dst_height, dst_pitch};
  // The crop is in the coordinates of the large plane, which is the destination here, so the
  // planes go in as large and small and not as source and destination.
  if (!narrow(large, small, crop_active, crop, kEnlargementMargin)) return kInvalidArgument;
  return GrayImageUpLinear2x(small.data, large.data, small.width, small.height, small.pitch,
                             large.width, large.height, large.pitch);
}
