/*
 * Resamples 16 x 16 patches of one or two 8-bit channels. A horizontal pass turns source rows into
 * 16-bit rows with 7 fraction bits, and blend_rows mixes two of those for each row written. For a
 * scaled patch, regular_axis first turns start and step into indices and fractions, which
 * sample_patch follows; a patch at unit scale goes through warp_shifted with one fraction per
 * axis, or copy_nearest with none. The Image_Warp methods pick the path and the channel count.
 * Positions are not tested against the source, so callers must keep the patch and the neighbours
 * it reads inside.
 */
#include "warp/patch.h"

#include <algorithm>

#include "platform/simd.h"
#include "warp/image_warp.h"

using namespace velmora;

namespace {

// A source row after the horizontal pass: Q7, with the result's rounding half already added.
template <int kChannels>
struct alignas(32) FilteredRow : std::array<int16_t, kPatchSize * kChannels> {};

// The largest result, 255 * 128 + 64 = 32704, just fits in 16 bits. A fraction of 128 is allowed
// and gives the right pixel alone.
constexpr int16_t interpolate(int left, int right, int fraction) {
  return left * (kWholePixel - fraction) + right * fraction + kWholePixel / 2;
}

// The vertical pass, exact in 16 bits: the high half of a product carries the 7 bits that decide
// the result. The fraction, as Q16, wraps below zero from one half on, and so counts from `bottom`.
template <int kChannels>
HWY_INLINE void blend_rows(const FilteredRow<kChannels>& top, const FilteredRow<kChannels>& bottom,
                           int fraction, uint8_t* destination) {
  const hn::CappedTag<int16_t, kPatchSize> d;
  const hn::Rebind<uint8_t, decltype(d)> bytes;
  // Take top 100, bottom 200 and a fraction of 96: the rows hold 12864 and 25664, 96 << 9 wraps to
  // -16384, a weight of minus one quarter, and 25664 - 3200 shifts down to 175. The rounding
  // halves cancel in the difference of the rows, so just the nearer row's half counts.
  const auto weight = hn::Set(d, static_cast<int16_t>(fraction << 9));
  const FilteredRow<kChannels>& nearer = fraction < kWholePixel / 2 ? top : bottom;
  for (size_t i = 0; i < top.size(); i += hn::Lanes(d)) {
    const auto rise = hn::Load(d, &bottom[i]) - hn::Load(d, &top[i]);
    const auto value = hn::Load(d, &nearer[i]) + hn::MulHigh(rise, weight);
    hn::StoreU(hn::DemoteTo(bytes, hn::ShiftRight<7>(value)), bytes, destination + i);
  }
}

// The horizontal pass of a run of source rows makes this many samples from one table of bytes.
constexpr int kGroup = 8;
using GroupTag = hn::Full128<int16_t>;

// Spreads a group's values over 16-bit lanes, once for each channel.
template <int kChannels>
hn::Vec<GroupTag> load_group(const int32_t* values) {
  const GroupTag d;
  const hn::Full128<int32_t> wide;
  const auto first = hn::Load(wide, values);
  if constexpr (kChannels == 2) return hn::BitCast(d, first | hn::ShiftLeft<16>(first));
  return hn::ConcatEven(d, hn::BitCast(d, hn::Load(wide, values + 4)), hn::BitCast(d, first));
}

// Filters one group of columns by table lookup. Its source bytes lie in begin..end, a span of kHalf
// to 2 * kHalf, which two overlapping loads cover without a step beyond it.
template <int kChannels, int kHalf>
HWY_INLINE void look_up_group(Plane<const uint8_t> source, const PatchAxis& columns, int group,
                              int begin, int end, FilteredRow<kChannels>* filtered) {
  const GroupTag d;
  const hn::Full128<uint8_t> bytes;
  const hn::FixedTag<uint8_t, kHalf> half;
  const hn::FixedTag<uint8_t, 2 * kHalf> both;
  const int column = group * kGroup / kChannels;
  const auto set = [&](int value) { return hn::Set(d, static_cast<int16_t>(value)); };
  // The high byte of a lane looks up nothing, which widens the sample.
  const auto slots = [&](auto offset) {
    // Offsets past the first load are moved to where the second one holds them. With kHalf 8 and a
    // span of 12, the second load starts at byte 4, so byte 9 is its sixth and sits in slot 8 + 5
    // = 13, which is 9 plus the gap of 4.
    const auto gap = hn::IfThenElseZero(offset > set(kHalf - 1), set(2 * kHalf - (end - begin)));
    return hn::BitCast(bytes, (offset + gap) | set(0x8000));
  };
  // Offsets are small, so the indices may wrap on the way to them.
  const auto offset = load_group<kChannels>(&columns.index[column]) * set(kChannels) - set(begin) +
                      (hn::Iota(d, 0) & set(kChannels - 1));
  const auto left_slots = slots(offset), right_slots = slots(offset + set(kChannels));
  const auto fraction = load_group<kChannels>(&columns.fraction[column]);

  for (int y = 0; y < source.height; ++y) {
    const uint8_t* row = source.row(y);
    const auto table =
        hn::Combine(both, hn::LoadU(half, row + end - kHalf), hn::LoadU(half, row + begin));
    const auto left = hn::BitCast(d, hn::TableLookupBytesOr0(table, left_slots));
    const auto right = hn::BitCast(d, hn::TableLookupBytesOr0(table, right_slots));
    const auto value = hn::ShiftLeft<7>(left) + fraction * (right - left) + set(kWholePixel / 2);
    hn::Store(value, d, &filtered[y][group * kGroup]);
  }
}

// The horizontal pass of the source's rows. The columns run in one direction.
template <int kChannels>
void filter_rows(const Plane<const uint8_t>& source, const PatchAxis& columns,
                 FilteredRow<kChannels>* filtered) {
  constexpr int kColumns = kGroup / kChannels;
  const int next = columns.next * kChannels;
  // The lookup needs ascending columns and a real right neighbour. Otherwise the loop at the end
  // works value by value; with next at zero it blends a pixel with itself.
  const bool forward = next > 0 && columns.index.front() <= columns.index.back();
  const int patch_begin = columns.index.front() * kChannels;
  const int patch_end = (columns.index.back() + 2) * kChannels;
  const int half = patch_end - patch_begin >= 8 ? 8 : 4;

  for (int group = 0; group < kPatchSize / kColumns; ++group) {
    const int first = group * kColumns;
    // Begin moves left where needed so that half bytes fit before the patch's end, which keeps the
    // loads within the bytes the patch may read. With one channel and columns 0 to 3, the patch
    // ends before byte 5 and half is 4, so a group over columns 2 and 3 loads bytes 1 to 4.
    const int begin = std::min(columns.index[first] * kChannels, patch_end - half);
    const int end = std::max((columns.index[first + kColumns - 1] + 2) * kChannels, begin + half);
    // A span wider than both loads cannot use the table: with one channel from column 0, a step of
    // 2 gives the first group 16 bytes, which fit, and a step of 2.5 gives it 19. The test of
    // begin turns away patches narrower than four bytes.
    if (forward && begin >= patch_begin && end - begin <= 2 * half) {
      if (half == 8) {
        look_up_group<kChannels, 8>(source, columns, group, begin, end, filtered);
      } else {
        look_up_group<kChannels, 4>(source, columns, group, begin, end, filtered);
      }
      continue;
    }
    for (int i = group * kGroup; i < (group + 1) * kGroup; ++i) {
      const int offset = columns.index[i / kChannels] * kChannels + i % kChannels;
      for (int y = 0; y < source.height; ++y) {
        const uint8_t* pixel = source.row(y) + offset;
        filtered[y][i] = interpolate(pixel[0], pixel[next], columns.fraction[i / kChannels]);
      }
    }
  }
}

template <int kChannels>
void warp_scaled(const uint8_t* source, uint8_t* destination, const PatchGrid& grid,
                 int source_step, int destination_step) {
  sample_patch<kChannels>(source, source_step, regular_axis(grid.x, grid.step_x),
                          regular_axis(grid.y, grid.step_y), destination, destination_step);
}

template <int kChannels>
const uint8_t* pixel_at(const uint8_t* source, int source_step, float x, float y) {
  return source + static_cast<ptrdiff_t>(y) * source_step + static_cast<int>(x) * kChannels;
}

template <int kChannels>
void warp_shifted(const uint8_t* source, uint8_t* destination, float x, float y, int source_step,
                  int destination_step) {
  const hn::CappedTag<int16_t, kPatchSize> d;
  const auto fraction = hn::Set(d, static_cast<int16_t>(fraction_of(x)));
  const auto rounding = hn::Set(d, kWholePixel / 2);
  const uint8_t* corner = pixel_at<kChannels>(source, source_step, x, y);

  // Each of the 16 rows written blends a filtered row with the one below it, so 17 are needed, and
  // the inner ones serve twice. Across, a seventeenth pixel is read as the last column's right
  // neighbour.
  std::array<FilteredRow<kChannels>, kPatchSize + 1> filtered;
  for (int r = 0; r <= kPatchSize; ++r) {
    const uint8_t* row = corner + r * source_step;
    for (size_t i = 0; i < filtered[r].size(); i += hn::Lanes(d)) {
      const auto left = load_widened(d, row + i);
      const auto right = load_widened(d, row + i + kChannels);
      hn::Store(hn::ShiftLeft<7>(left) + fraction * (right - left) + rounding, d, &filtered[r][i]);
    }
  }
  const int row_fraction = fraction_of(y);
  for (int r = 0; r < kPatchSize; ++r) {
    blend_rows(filtered[r], filtered[r + 1], row_fraction, destination + r * destination_step);
  }
}

template <int kChannels>
void copy_nearest(const uint8_t* source, uint8_t* destination, float x, float y, int source_step,
                  int destination_step) {
  // The added half turns truncation into rounding: 3.6 takes pixel 4 and 3.4 takes pixel 3. No
  // neighbours are read, just the 16 x 16 pixels themselves.
  const uint8_t* corner = pixel_at<kChannels>(source, source_step, x + 0.5f, y + 0.5f);
  const hn::CappedTag<uint8_t, kPatchSize * kChannels> d;
  for (int r = 0; r < kPatchSize; ++r) {
    for (size_t i = 0; i < kPatchSize * kChannels; i += hn::Lanes(d)) {
      hn::StoreU(hn::LoadU(d, corner + r * source_step + i), d,
                 destination + r * destination_step + i);
    }
  }
}

}  // namespace

namespace velmora {

PatchAxis regular_axis(float start, float step) {
  const hn::Full128<float> d;
  const hn::Full128<int32_t> whole;
  // Each lane adds the step once more than the one before it; adding zero changes nothing.
  auto position = hn::Set(d, start);
  for (size_t lane = 1; lane < 4; ++lane) {
    position += hn::IfThenZeroElse(hn::FirstN(d, lane), hn::Set(d, step));
  }

  PatchAxis axis;
  for (int k = 0; k < kPatchSize; k += 4) {
    // From start 10.25 by step 1.5 the first lanes are 10.25, 11.75, 13.25 and 14.75, with indices
    // 10, 11, 13, 14 and fractions 32, 96, 32, 96. Conversion cuts toward zero, which is the floor
    // for positions from zero up. A remainder close to one rounds to a fraction of 128, which the
    // blends take as the next pixel alone.
    const auto index = hn::ConvertTo(whole, position);
    const auto fraction = (position - hn::ConvertTo(d, index)) * hn::Set(d, kWholePixel);
    hn::Store(index, whole, &axis.index[k]);
    hn::Store(hn::ConvertTo(whole, fraction + hn::Set(d, 0.5f)), whole, &axis.fraction[k]);
    position += hn::Set(d, 4 * step);
  }
  return axis;
}

template <int kChannels>
void sample_patch(const uint8_t* source, int source_step, const PatchAxis& columns,
                  const PatchAxis& rows, uint8_t* destination, int destination_step) {
  const auto source_rows = [&](int first, int count) {
    // The height of this view is how many rows filter_rows works through; the width stays zero, as
    // nothing there reads it.
    return Plane<const uint8_t>{source, 0, 0, source_step}.rows(first, first + count);
  };
  std::array<FilteredRow<kChannels>, 2 * kPatchSize> filtered;

  // Rows that lie close together are all filtered once; others, a pair for each row written.
  const auto [first, last] = std::minmax(rows.index.front(), rows.index.back());
  // The rows may run either way, and minmax finds the lowest. A step of 2 from row 0 ends at row
  // 30 and needs 32 rows with the last neighbour, which just fit; a step of 2.5 ends at 37, needs
  // 39 and goes pair by pair.
  const int count = last - first + 1 + rows.next;
  const bool shared = count <= static_cast<int>(filtered.size());
  if (shared) filter_rows(source_rows(first, count), columns, filtered.data());
  for (int r = 0; r < kPatchSize; ++r) {
    if (!shared) filter_rows(source_rows(rows.index[r], 2), columns, filtered.data());
    const int top = shared ? rows.index[r] - first : 0;
    blend_rows(filtered[top], filtered[top + rows.next], rows.fraction[r],
               destination + r * destination_step);
  }
}

// The header only declares the template, so callers elsewhere link against these two; another
// channel count would need its own line here.
template void sample_patch<1>(const uint8_t*, int, const PatchAxis&, const PatchAxis&, uint8_t*,
                              int);
template void sample_patch<2>(const uint8_t*, int, const PatchAxis&, const PatchAxis&, uint8_t*,
                              int);

}  // namespace velmora

void Image_Warp::patch_warp_scale_small(const uint8_t* source, uint8_t* destination, float x,
                                        float y, float step_x, float step_y, int source_step,
                                        int destination_step, int32_t* /*scratch*/) {
  warp_scaled<1>(source, destination, {x, y, step_x, step_y}, source_step, destination_step);
}

void Image_Warp::patch_warp_scale_small_c2(const uint8_t* source, uint8_t* destination, float x,
                                           float y, float step_x, float step_y, int source_step,
                                           int destination_step, int32_t* /*scratch*/) {
  warp_scaled<2>(source, destination, {x, y, step_x, step_y}, source_step, destination_step);
}

void Image_Warp::patch_warp_scale_big(const uint8_t* source, uint8_t* destination, float x, float y,
                                      float step_x, float step_y, int source_step,
                                      int destination_step, int32_t* /*scratch*/) {
  // Large steps need no code of their own, since sample_patch decides by the span of the rows
  // whether to filter them once or in pairs.
  warp_scaled<1>(source, destination, {x, y, step_x, step_y}, source_step, destination_step);
}

void Image_Warp::patch_warp_scale_big_c2(const uint8_t* source, uint8_t* destination, float x,
                                         float y, float step_x, float step_y, int source_step,
                                         int destination_step, int32_t* /*scratch*/) {
  warp_scaled<2>(source, destination, {x, y, step_x, step_y}, source_step, destination_step);
}

void Image_Warp::patch_warp_scale_one(const uint8_t* source, uint8_t* destination, float x, float y,
                                      float /*step_x*/, float /*step_y*/, int source_step,
                                      int destination_step, int32_t* /*scratch*/) {
  // The steps are ignored and taken as 1. At a scale of 1.01 the last column would be 15 * 0.01 =
  // 0.15 pixels from its place.
  warp_shifted<1>(source, destination, x, y, source_step, destination_step);
}

void Image_Warp::patch_warp_scale_one_c2(const uint8_t* source, uint8_t* destination, float x,
                                         float y, float /*step_x*/, float /*step_y*/,
                                         int source_step, int destination_step,
                                         int32_t* /*scratch*/) {
  warp_shifted<2>(source, destination, x, y, source_step, destination_step);
}

void Image_Warp::patch_warp_scale_one_coarse(const uint8_t* source, uint8_t* destination, float x,
                                             float y, float /*step_x*/, float /*step_y*/,
                                             int source_step, int destination_step,
                                             int32_t* /*scratch*/) {
  copy_nearest<1>(source, destination, x, y, source_step, destination_step);
}

void Image_Warp::patch_warp_scale_one_coarse_c2(const uint8_t* source, uint8_t* destination,
                                                float x, float y, float /*step_x*/,
                                                float /*step_y*/, int source_step,
                                                int destination_step, int32_t* /*scratch*/) {
  copy_nearest<2>(source, destination, x, y, source_step, destination_step);
}
