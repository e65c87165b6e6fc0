/*
 * Resamples one frame along rows that may run slanted. build_warped_row splits a row into three
 * bands that meet without overlap: the middle one, found by grouped_positions, lies inside the
 * frame and uses coarse formulas without bounds tests, while the two ends go through write_tested.
 * The two count functions work out where the row enters and leaves the frame, and the ends of the
 * band are tested once more before it is used.
 */
#include <algorithm>

#include "fusion/merge/scale_slice.h"
#include "fusion/merge/slice_sampling.h"

using namespace velmora;
using namespace velmora::merge;

namespace {

constexpr int kGroup = 8;

// The positions that take the coarse formulas: whole groups, which stop short of the run's end.
Band grouped_positions(const FrameRow& row) {
  const auto [x, y, dx, dy] = row.line;
  const int n = row.length, width = row.luma.width, height = row.luma.height;
  const int begin = round_up(countScaleSlice_LeadOutside(x, y, dx, dy, n, height), 2);
  int end = countScaleSlice_ValidRun(x, y, dx, dy, n, width, height);
  if (end != n) end = (end - 1) & ~1;
  if (end > n || end - begin <= kGroup) return {};
  // With n = 40, a lead of 3 and a valid run of 31, begin is 4 and end is 30 at first; 25 rounds
  // down to 24, so the band is 4 .. 27.
  end = begin + round_down(end - begin - 1, kGroup);

  // The counts hold for rows that run to the right; a mirrored one can start or end outside.
  const auto inside = [&](int k) {
    return is_inside(row.luma, row.line.x_at(k), row.line.y_at(k));
  };
  // Positions lie on a straight line and the area is a rectangle, so if both ends are inside,
  // those between them are too.
  return inside(begin) && inside(end - 1) ? Band{begin, end} : Band{};
}

// Truncates after each direction.
int coarse_bilinear(const Channel& channel, int x, int y) {
  const int upper = whole_part(blend_across(channel, x, whole_part(y)));
  const int lower = whole_part(blend_across(channel, x, whole_part(y) + 1));
  // The 128 lifts a result to the next whole number just in the last 128 of 65536 parts: between
  // 10 and 11, fractions from 65408 on give 11.
  return whole_part(blend(upper, lower, fraction(y)) + 128);
}

void build_warped_row(FrameRow row) {
  const Band groups = grouped_positions(row);
  const auto x_at = [&](int k) { return static_cast<int>(row.line.x_at(k)); };
  const auto y_at = [&](int k) { return static_cast<int>(row.line.y_at(k)); };

  row.write_tested({0, groups.begin});
  row.write_luma(groups, [&](int k) { return coarse_bilinear(row.luma, x_at(k), y_at(k)); });
  // Chroma is copied from the pair that the position falls in, without blending. The band begins
  // at an even k, so k meets the first column of each pair.
  row.write_chroma(groups, [&](const Channel& channel, int k) {
    return channel.at(whole_part(x_at(k)) >> 1, whole_part(y_at(k)) >> 1);
  });
  row.write_tested({groups.end, row.length});
}

}  // namespace

int countScaleSlice_ValidRun(int x, int y, int dx, int dy, int n, int width, int height) {
  const SourceLine line{x, y, dx, dy};
  const int64_t last_x = line.x_at(n - 1), last_y = line.y_at(n - 1);
  const int64_t last_row = whole_part(last_y);
  // Walks back from the last position to a limit.
  const auto before = [&](int64_t last, int64_t limit, int step) {
    // With n = 10, a step of one column from 0 and limit 7, the last position is 9, and 10 - 2 - 1
    // = 7 positions, 0 .. 6, stay before the limit.
    return n - (last - limit * kSliceOne) / step - 1;
  };

  int64_t across = n, down = n;
  if (whole_part(last_x) >= width - 1) across = dx > 0 ? before(last_x, width - 1, dx) : 0;
  if (last_row >= height - 1) {
    down = dy > 0 ? before(last_y, height - 2, dy) : 0;
  } else if (dy < 0 && last_row <= 0) {
    down = before(last_y, 0, dy);
  } else if (last_row < 0) {
    down = 0;
  }
  return static_cast<int>(std::max<int64_t>(std::min(across, down), 0));
}

int countScaleSlice_LeadOutside(int x, int y, int dx, int dy, int n, int height) {
  // Walks on from the first position to a limit.
  const auto until = [](int first, int64_t limit, int step) {
    // From -2.5 with a step of 1 this is 2 + 1 = 3, the position at 0.5. From exactly -2 it is 3
    // as well, one further than the limit itself.
    return (limit * kSliceOne - first) / step + 1;
  };

  int64_t across = 0, down = 0;
  if (x < 0) across = dx > 0 ? until(x, 0, dx) : n;
  if (y < 0) {
    down = dy > 0 ? until(y, 0, dy) : n;
  } else if (whole_part(y) >= height - 1) {
    down = dy < 0 ? until(y, height - 1, dy) : n;
  }
  // Both directions must have entered the area, so the later one counts.
  return static_cast<int>(std::min<int64_t>(std::max(across, down), n));
}

void buildWarpScaleSlice_Invert_Affine(Image* frame, int y, int rows, int /*width*/, float* model,
                                       float scale_x, float scale_y, uint8_t* slice,
                                       int frame_index, int count, int slice_pitch, int x0, int x1,
                                       Rect* crop) {
  const SliceRegion region{.frame = *frame,
                           .model = model,
                           .scale_x = scale_x,
                           .scale_y = scale_y,
                           .crop = crop,
                           .rows = {y, y + rows},
                           .columns = {x0, x1},
                           .slice = slice + frame_index,
                           .pitch = slice_pitch,
                           .count = count};
  region.build(build_warped_row);
}
