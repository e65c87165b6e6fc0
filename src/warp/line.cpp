// Warping row by row, along straight lines in 16.16 fixed point.
#include <algorithm>
#include <cstring>

#include "platform/arithmetic.h"
#include "platform/plane.h"
#include "platform/simd.h"
#include "warp/bilinear_sample.h"
#include "warp/image_warp.h"
#include "warp/patch.h"

using namespace velmora;

namespace {

constexpr int kOne = 1 << 16;

// Positions are wide, so that a wild model leads far outside and not round to the other side.
struct Line {
  int64_t x;
  int64_t y;
  int32_t dx;
  int32_t dy;

  Line advanced(int pixels) const {
    return {x + int64_t{dx} * pixels, y + int64_t{dy} * pixels, dx, dy};
  }
};

int32_t to_fixed(float value, int one = kOne) { return truncate_to_int(value * one + 0.5f); }

// The first position along an axis of this many pixels whose sample lacks its next neighbour.
int64_t limit_of(int size) { return int64_t{std::min(size - 1, 1 << 15)} * kOne; }

// Whether the line's first sample has its four neighbours, in a source of this many pixels.
bool starts_inside(const Line& line, int width, int height) {
  // limit_of is exclusive: in a source 640 pixels wide it stands at column 639, so the last column
  // that passes is 638, whose right neighbour exists. A source one pixel wide or high has a limit
  // of zero and nothing passes. The cap of 1 << 15 keeps positions that pass below 2^31, on which
  // warp_line relies when it narrows them to int.
  return line.x >= 0 && line.x < limit_of(width) && line.y >= 0 && line.y < limit_of(height);
}

// Whether two samples, and so all between them, lie beyond the same edge.
bool beyond_one_edge(const Line& a, const Line& b, int width, int height) {
  return std::max(a.x, b.x) < 0 || std::min(a.x, b.x) >= limit_of(width) ||
         std::max(a.y, b.y) < 0 || std::min(a.y, b.y) >= limit_of(height);
}

template <int kChannels>
HWY_INLINE void sample_pixel(const Plane<const uint8_t>& source, int x, int y,
                             uint8_t* destination) {
  const uint8_t* upper = source.row(y >> 16) + (x >> 16) * kChannels;
  const uint8_t* lower = upper + source.pitch;
  const int fx = x & (kOne - 1), fy = y & (kOne - 1);
  for (int c = 0; c < kChannels; ++c) {
    destination[c] =
        bilinear_sample(upper[c], upper[c + kChannels], lower[c], lower[c + kChannels], fx, fy);
  }
}

using RunTag = hn::CappedTag<int32_t, 8>;
constexpr int kTableBytes = 16;

// One vector of samples, which all lie between the same two tables of source bytes. `x` counts
// from the tables' first pixel.
template <int kChannels>
HWY_INLINE void sample_run(const uint8_t* upper, const uint8_t* lower, hn::Vec<RunTag> x,
                           hn::Vec<RunTag> y, uint8_t* destination) {
  const RunTag d;
  const hn::Repartition<uint8_t, RunTag> bytes;
  const hn::Rebind<uint8_t, RunTag> narrow;
  const auto fx = x & hn::Set(d, kOne - 1), fy = y & hn::Set(d, kOne - 1);
  // The three high bytes of a lane look up nothing, which widens the sample.
  const auto channel = hn::Iota(d, 0) & hn::Set(d, kChannels - 1);
  // A slot is a byte number within the 16-byte table: the column times kChannels, plus 0 or 1 for
  // the channel. With two channels, column 3 gives slots 6 and 7 on the left and 8 and 9 on the
  // right. Adding kChannels must not reach slot 16, which the caller's column test ensures.
  const auto left_slots = hn::ShiftLeft<kChannels - 1>(hn::ShiftRight<16>(x)) | channel |
                          hn::Set(d, static_cast<int32_t>(0x80808000));
  const auto right_slots = left_slots + hn::Set(d, kChannels);
  const auto filter = [&](const uint8_t* row) {
    const auto table = hn::LoadDup128(bytes, row);
    const auto left = hn::TableLookupBytesOr0(table, left_slots);
    const auto right = hn::TableLookupBytesOr0(table, right_slots);
    // Shifting out 11 of the 16 fraction bits leaves Q5: halfway between 100 and 101 is 3216, or
    // 100.5 * 32. With all 16 bits kept, the second pass's shift by 16 would overflow 32 bits; as
    // it is, the largest value there is 8160 << 16, about 2^29.
    return hn::ShiftRight<11>(hn::ShiftLeft<16>(left) + (right - left) * fx);
  };
  const auto top = filter(upper), bottom = filter(lower);
  const auto value = hn::ShiftLeft<16>(top) + (bottom - top) * fy + hn::Set(d, 1 << 20);
  hn::StoreU(hn::DemoteTo(narrow, hn::ShiftRight<21>(value)), narrow, destination);
}

// A line whose samples all have their neighbours. The source's width is in pixels.
template <int kChannels>
void warp_inner_line(const Plane<const uint8_t>& source, uint8_t* destination, int length, int x,
                     int y, int dx, int dy) {
  const RunTag d;
  constexpr int kRun = hn::MaxLanes(d) / kChannels;
  constexpr int kTablePixels = kTableBytes / kChannels;
  const auto sample_pixels = [&](int begin, int end) {
    for (int i = begin; i < end; ++i) {
      sample_pixel<kChannels>(source, x + i * dx, y + i * dy, destination + i * kChannels);
    }
  };
  // The vector path needs at least one full run, so that the last can overlap; a line that does
  // not go left, since first_x must be the lowest position of its run; and a row at least as long
  // as the table, or the load would leave it.
  if (length < kRun || dx < 0 || source.width < kTablePixels) return sample_pixels(0, length);

  const auto pixel = hn::ShiftRight<kChannels - 1>(hn::Iota(d, 0));
  const auto run_x = pixel * hn::Set(d, dx), run_y = pixel * hn::Set(d, dy);
  for (int next = 0; next < length; next += kRun) {
    // With 8 pixels to a run, a length of 20 gives runs from 0, 8 and 12, so the vector store may
    // write pixels 12 to 15 twice.
    const int i = std::min(next, length - kRun);  // the last run overlaps
    const int first_x = x + i * dx, last_x = first_x + (kRun - 1) * dx;
    const int first_y = y + i * dy, last_y = first_y + (kRun - 1) * dy;
    // Near the right edge the table moves left so that its 16 bytes end with the row. In a
    // one-channel source 640 pixels wide it starts no later than column 624, and a sample at
    // column 630 then counts as column 6.
    const int column = std::min(first_x >> 16, source.width - kTablePixels);
    // One pair of rows and one table must serve the whole run. With a table over columns 10 to 25,
    // a last sample at column 24 still finds its right neighbour, and one at 25 does not. The
    // single samples start from next, not i, which leaves out pixels that were already written.
    if (first_y >> 16 != last_y >> 16 || (last_x >> 16) + 1 >= column + kTablePixels) {
      sample_pixels(next, i + kRun);
      continue;
    }
    const uint8_t* upper = source.row(first_y >> 16) + column * kChannels;
    sample_run<kChannels>(upper, upper + source.pitch, hn::Set(d, first_x - column * kOne) + run_x,
                          hn::Set(d, first_y) + run_y, destination + i * kChannels);
  }
}

// Any line. A sample that lacks a neighbour is skipped, or else takes the nearest pixel.
template <int kChannels>
void warp_line(Image_Warp& warper, const Plane<const uint8_t>& source, uint8_t* destination,
               int length, const Line& line) {
  const int width = source.width, height = source.height;
  const Line last = line.advanced(length - 1);
  // With both ends inside, the samples between them are inside too, because the source is a
  // rectangle and the line is straight. The line can then go to the method that tests no
  // positions.
  if (starts_inside(line, width, height) && starts_inside(last, width, height)) {
    constexpr auto kInner = kChannels == 1 ? &Image_Warp::line_warp_affine_normal
                                           : &Image_Warp::line_warp_affine_c2_normal;
    return (warper.*kInner)(source.data, width, height, source.pitch, destination, length, line.x,
                            line.y, line.dx, line.dy);
  }
  // With identity set, destination pixels without a full sample keep what they held, so a line
  // wholly outside has nothing to write. Without it the line must still be filled from the edge
  // pixels and may not be dropped.
  if (warper.identity && beyond_one_edge(line, last, width, height)) return;
  for (int i = 0; i < length; ++i) {
    const Line at = line.advanced(i);
    if (starts_inside(at, width, height)) {
      sample_pixel<kChannels>(source, at.x, at.y, destination + i * kChannels);
    } else if (!warper.identity) {
      // The clamp comes before the narrowing to int, since a far position may not fit. In a source
      // 640 pixels wide, a sample at column 639 lacks a right neighbour and is copied from there,
      // as is one at column 700.
      const int column = std::clamp<int64_t>(at.x >> 16, 0, width - 1);
      const int row = std::clamp<int64_t>(at.y >> 16, 0, height - 1);
      std::memcpy(destination + i * kChannels, source.row(row) + column * kChannels, kChannels);
    }
  }
}

// The positions of a patch along one source axis, interpolated between its corners in Q12.
struct CornerAxis {
  int64_t top_left;
  int64_t top_right;
  int64_t bottom_left;
  int64_t bottom_right;

  // A sixteenth of a Q12 distance is that distance in Q16.
  int64_t start(int row) const { return top_left * kPatchSize + row * (bottom_left - top_left); }
  int32_t step(int row) const {
    // The twist is how much longer the bottom edge is than the top one, and row sixteenths of it
    // go into the step; it is zero for a parallelogram. With a twist of 32, row 8 adds 256 before
    // the shift by 4, and so 16 to the step. The 8 rounds the shift.
    const int64_t twist = top_left + bottom_right - bottom_left - top_right;
    return saturate<int32_t>(((top_right - top_left) * kPatchSize + 8 + row * twist) >> 4);
  }
};

// The patch test does not see perspective, so each row is still tested against the source.
template <int kChannels>
void warp_between_corners(Image_Warp& warper, const Plane<const uint8_t>& source,
                          uint8_t* destination, int destination_step, int x0, int y0,
                          const float* model) {
  // The far corners are the first pixels of the next patches, which project the same points, so
  // neighbouring patches meet there. The order must be that of CornerAxis's fields, which axis_of
  // fills by position.
  const PatchGrid corners[] = {homography_grid(model, x0, y0),
                               homography_grid(model, x0 + kPatchSize, y0),
                               homography_grid(model, x0, y0 + kPatchSize),
                               homography_grid(model, x0 + kPatchSize, y0 + kPatchSize)};
  const auto axis_of = [&](float PatchGrid::*coordinate) {
    const auto at = [&](int corner) { return to_fixed(corners[corner].*coordinate, 1 << 12); };
    return CornerAxis{at(0), at(1), at(2), at(3)};
  };
  const CornerAxis x = axis_of(&PatchGrid::x), y = axis_of(&PatchGrid::y);
  for (int r = 0; r < kPatchSize; ++r) {
    warp_line<kChannels>(warper, source, destination + r * destination_step, kPatchSize,
                         {x.start(r), y.start(r), x.step(r), y.step(r)});
  }
}

}  // namespace

void Image_Warp::line_warp_affine_normal(const uint8_t* source, int source_width, int source_height,
                                         int source_step, uint8_t* destination, int length, int x,
                                         int y, int dx, int dy) {
  // No position is tested on this path: the caller must know that the first and last samples have
  // their neighbours, as warp_line does before it calls here.
  warp_inner_line<1>({source, source_width, source_height, source_step}, destination, length, x, y,
                     dx, dy);
}

void Image_Warp::line_warp_affine_c2_normal(const uint8_t* source, int source_width,
                                            int source_height, int source_step,
                                            uint8_t* destination, int length, int x, int y, int dx,
                                            int dy) {
  warp_inner_line<2>({source, source_width, source_height, source_step}, destination, length, x, y,
                     dx, dy);
}

void Image_Warp::line_warp_affine(const uint8_t* source, int source_width, int source_height,
                                  int source_step, uint8_t* destination, int length, int x, int y,
                                  int dx, int dy) {
  warp_line<1>(*this, {source, source_width, source_height, source_step}, destination, length,
               {x, y, dx, dy});
}

void Image_Warp::line_warp_affine_c2(const uint8_t* source, int source_width, int source_height,
                                     int source_step, uint8_t* destination, int length, int x,
                                     int y, int dx, int dy) {
  warp_line<2>(*this, {source, source_width, source_height, source_step}, destination, length,
               {x, y, dx, dy});
}

void Image_Warp::block_warp_homograph_affine(const uint8_t* source, uint8_t* destination, int x0,
                                             int y0, int source_width, int source_height,
                                             const float* model, int source_step,
                                             int destination_step) {
  warp_between_corners<1>(*this, {source, source_width, source_height, source_step}, destination,
                          destination_step, x0, y0, model);
}

void Image_Warp::block_warp_homograph_affine_c2(const uint8_t* source, uint8_t* destination, int x0,
                                                int y0, int source_width, int source_height,
                                                const float* model, int source_step,
                                                int destination_step) {
  warp_between_corners<2>(*this, {source, source_width, source_height, source_step}, destination,
                          destination_step, x0, y0, model);
}

void Image_Warp::boundary_patch_warp_affine(const uint8_t* source, uint8_t* destination, int x0,
                                            int y0, int source_width, int source_height, int width,
                                            int height, const float* model, int source_step,
                                            int destination_step) {
  // One pixel to the right in the destination moves the source position by model[0] and model[3].
  // The start of each row is computed anew from the model, so rounding in the steps builds up
  // along a row but not from row to row.
  const int dx = to_fixed(model[0]), dy = to_fixed(model[3]);
  const float left_x = model[2] + model[0] * x0, left_y = model[5] + model[3] * x0;
  for (int r = 0; r < height; ++r) {
    const float y = y0 + r;
    (this->*line_fn)(source, source_width, source_height, source_step,
                     destination + r * destination_step, width, to_fixed(left_x + model[1] * y),
                     to_fixed(left_y + model[4] * y), dx, dy);
  }
}

void Image_Warp::boundary_patch_warp_homograph(const uint8_t* source, uint8_t* destination, int x0,
                                               int y0, int source_width, int source_height,
                                               int width, int height, const float* model,
                                               int source_step, int destination_step) {
  boundary_patch_warp_affine(source, destination, x0, y0, source_width, source_height, width,
                             height, frozen_at(model, x0, y0).data(), source_step,
                             destination_step);
}

void Image_Warp::boundary_patch_warp_homograph_normal(const uint8_t* source, uint8_t* destination,
                                                      int x0, int y0, int source_width,
                                                      int source_height, int width, int height,
                                                      const float* model, int source_step,
                                                      int destination_step) {
  if (width <= 0) return;
  const auto step = [&](int32_t from, float to) {
    // Half the width rounds a positive difference to the nearest step: 20 over a width of 8 is (20
    // + 4) / 8 = 3. The difference is taken in 64 bits, as two positions far out on opposite sides
    // of zero would overflow 32.
    return saturate<int32_t>(int64_t{to_fixed(to)} - from + width / 2) / width;
  };
  for (int r = 0; r < height; ++r) {
    // Both ends of the row get their own perspective division, and the pixels between are spaced
    // evenly as an approximation. The right end is one pixel past the last, so width steps lead to
    // it.
    const PatchGrid left = homography_grid(model, x0, y0 + r);
    const PatchGrid right = homography_grid(model, x0 + width, y0 + r);
    const int32_t x = to_fixed(left.x), y = to_fixed(left.y);
    (this->*line_fn)(source, source_width, source_height, source_step,
                     destination + r * destination_step, width, x, y, step(x, right.x),
                     step(y, right.y));
  }
}
