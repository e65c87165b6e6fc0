#include "fusion/ghost/scale2x.h"

#include "fusion/ghost/region.h"
#include "platform/result.h"

using namespace velmora;

namespace {

constexpr int kReductionMargin = 64;
constexpr int kEnlargementMargin = 8;

bool is_double(Plane<const uint8_t> large, Plane<const uint8_t> small) {
  return large.data && small.data && large.width == 2 * int64_t{small.width} &&
         large.height == 2 * int64_t{small.height};
}

// Narrows both planes to the region around an active crop. False when the small one lacks it.
template <class Large, class Small>
bool narrow(Plane<Large>& large, Plane<Small>& small, bool crop_active, const Rect* crop,
            int margin) {
  const Rect region = region_of(crop_active, crop, margin, 4, large.width, large.height);
  if (covers(region, large.width, large.height)) return true;
  const Rect half = half_size(region);
  if (!large.data || !small.data || !encloses({0, 0, small.width, small.height}, half))
    return false;
  large = large.crop(region);
  small = small.crop(half);
  return true;
}

void reduce_row(const uint8_t* upper, const uint8_t* lower, uint8_t* __restrict row, int width) {
  for (int x = 0; x < width; ++x) {
    row[x] = (upper[2 * x] + upper[2 * x + 1] + lower[2 * x] + lower[2 * x + 1] + 2) >> 2;
  }
}

// The row midway between two of `width` pixels, which may be the same one.
void enlarge_row(const uint8_t* upper, const uint8_t* lower, uint8_t* __restrict row, int width) {
  const int last = width - 1;
  for (int x = 0; x < last; ++x) {
    row[2 * x] = (upper[x] + lower[x] + 1) >> 1;
    row[2 * x + 1] = (upper[x] + upper[x + 1] + lower[x] + lower[x + 1] + 2) >> 2;
  }
  row[2 * last] = row[2 * last + 1] = (upper[last] + lower[last] + 1) >> 1;
}

}  // namespace

int GrayImageDownArea2x(const uint8_t* src, uint8_t* dst, int src_width, int src_height,
                        int src_pitch, int dst_width, int dst_height, int dst_pitch) {
  const Plane<const uint8_t> large{src, src_width, src_height, src_pitch};
  const Plane<uint8_t> small{dst, dst_width, dst_height, dst_pitch};
  if (!is_double(large, small)) return kInvalidArgument;
  for (int y = 0; y < small.height; ++y) {
    reduce_row(large.row(2 * y), large.row(2 * y + 1), small.row(y), small.width);
  }
  return kOk;
}

int GrayImageUpLinear2x(const uint8_t* src, uint8_t* dst, int src_width, int src_height,
                        int src_pitch, int dst_width, int dst_height, int dst_pitch) {
  const Plane<const uint8_t> small{src, src_width, src_height, src_pitch};
  const Plane<uint8_t> large{dst, dst_width, dst_height, dst_pitch};
  if (!is_double(large, small)) return kInvalidArgument;
  if (small.empty()) return kOk;
  for (int y = 0; y < large.height; ++y) {
    enlarge_row(small.row(y / 2), small.clamped_row((y + 1) / 2), large.row(y), small.width);
  }
  return kOk;
}

int Rt_GrayImageDownArea2x(const uint8_t* src, uint8_t* dst, int src_width, int src_height,
                           int src_pitch, int dst_width, int dst_height, int dst_pitch,
                           int crop_active, const __tag_rect* crop) {
  Plane<const uint8_t> large{src, src_width, src_height, src_pitch};
  Plane<uint8_t> small{dst, dst_width, dst_height, dst_pitch};
  if (!narrow(large, small, crop_active, crop, kReductionMargin)) return kInvalidArgument;
  return GrayImageDownArea2x(large.data, small.data, large.width, large.height, large.pitch,
                             small.width, small.height, small.pitch);
}

int Rt_GrayImageUpLinear2x(const uint8_t* src, uint8_t* dst, int src_width, int src_height,
                           int src_pitch, int dst_width, int dst_height, int dst_pitch,
                           long crop_active, const __tag_rect* crop) {
  Plane<const uint8_t> small{src, src_width, src_height, src_pitch};
  Plane<uint8_t> large{dst, dst_width, dst_height, dst_pitch};
  if (!narrow(large, small, crop_active, crop, kEnlargementMargin)) return kInvalidArgument;
  return GrayImageUpLinear2x(small.data, large.data, small.width, small.height, small.pitch,
                             large.width, large.height, large.pitch);
}
