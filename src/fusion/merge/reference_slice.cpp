/*
 * Resamples rows of one frame that run level, so that one formula can be chosen for a whole row.
 * build_level_row flattens the line and lets LevelRow::build pick among doubling, blending between
 * two rows, and blending along one row. Each of these writes a run inside the frame and then a
 * constant rest. If build declines, nothing has been written yet, and write_tested covers the full
 * row.
 */
#include <algorithm>

#include "fusion/merge/scale_slice.h"
#include "fusion/merge/slice_sampling.h"

using namespace velmora;
using namespace velmora::merge;

namespace {

constexpr int kHalf = kSliceOne / 2;

// Two rows of a channel, added up. A single row is taken twice, which rounds to the same results.
struct RowSum {
  int upper;
  int lower;

  int at(const Channel& channel, int column) const {
    return channel.at(column, upper) + channel.at(column, lower);
  }

  int mean(const Channel& channel, int column) const { return (at(channel, column) + 1) >> 1; }

  // Sample k of the rows at twice their length, from the column `first` on.
  int doubled(const Channel& channel, int first, int k) const {
    // For columns that hold 10 and 13 in a single row, k = 0, 1, 2 gives 42 >> 2 = 10, 48 >> 2 =
    // 12 and 54 >> 2 = 13.
    return (at(channel, first + k / 2) + at(channel, first + (k + 1) / 2) + 2) >> 2;
  }

  int linear(const Channel& channel, int x) const {
    const int column = whole_part(x);
    // The sum of two rows adds one bit to the 16 of the blend, hence the shift by 17, with half of
    // that unit added to round.
    return (blend(at(channel, column), at(channel, column + 1), fraction(x)) + kSliceOne) >> 17;
  }
};

// Each way to build a row interpolates a run that ends a margin short of the frame's right edge,
// and fills the rest with one value. It returns false, having written nothing, if there is no run.
class LevelRow {
 public:
  explicit LevelRow(const FrameRow& row) : row_(row), x_(row.line.x), y_(row.line.y) {}

  bool build() const {
    const int height = row_.luma.height, top = std::min(whole_part(y_), height - 1);
    const int chroma_top = std::min(top / 2, height / 2 - 1);
    const RowSum both_chroma{chroma_top, std::min(chroma_top + 1, height / 2 - 1)};
    const RowSum one_chroma{chroma_top, chroma_top};
    const bool is_double = row_.line.dx == kHalf;

    // Blending needs a row below. An even row stops one row sooner because its chroma needs one
    // too: at height 8, luma row 6 is on chroma row 3, the last.
    if (fraction(y_) != 0 && top < height - (is_even() ? 2 : 1)) {
      if (is_double && fraction(y_) == kHalf) {
        return doubled({top, top + 1}, both_chroma, both_chroma, 2);
      }
      return between_rows(both_chroma);
    }
    // Chroma lies at half the luma position: row 5 falls between chroma rows 2 and 3 and takes
    // both, while row 4 falls on chroma row 2.
    const RowSum chroma = top % 2 == 1 ? both_chroma : one_chroma;
    if (is_double) return doubled({top, top}, chroma, one_chroma, is_even() ? 3 : 2);
    return along_row({top, top}, chroma);
  }

 private:
  bool is_even() const { return row_.slice.has_chroma; }
  int x_at(int k) const { return static_cast<int>(row_.line.x_at(k)); }

  // The even row goes by pairs.
  int run_of(int64_t positions) const {
    const int run = static_cast<int>(std::clamp<int64_t>(positions, 0, row_.length));
    // The length is a whole number of pairs, so rounding up does not pass it.
    return is_even() ? round_up(run, 2) : run;
  }

  int stepped_run(int even_margin) const {
    const int64_t limit = row_.luma.width - (is_even() ? even_margin : 1);
    // With limit 97, x = 0 and a step of two columns this is 48 - 1 = 47, which an even row rounds
    // up to 48; the last position is then column 94, still below the limit. A start beyond the
    // limit gives a negative number, which run_of turns into 0.
    return run_of((limit * kSliceOne - x_) / row_.line.dx - 1);
  }

  void fill_rest(int run, int luma, RowSum chroma, int chroma_column) const {
    const Band rest{run, row_.length};
    row_.write_luma(rest, [&](int) { return luma; });
    row_.write_chroma(
        rest, [&](const Channel& channel, int) { return chroma.mean(channel, chroma_column); });
  }

  bool doubled(RowSum luma, RowSum chroma, RowSum chroma_fill, int margin) const {
    const int first = whole_part(x_);
    // Two positions fit on each source column: at width 100, first 10 and margin 2 the run is at
    // most 176, and its last position reads columns 97 and 98.
    const int run = run_of(int64_t{2} * (row_.luma.width - first - margin));
    if (run == 0) return false;
    row_.write_luma({0, run}, [&](int k) { return luma.doubled(row_.luma, first, k); });
    row_.write_chroma({0, run}, [&](const Channel& channel, int k) {
      return chroma.doubled(channel, first / 2, k / 2);
    });
    fill_rest(run, luma.mean(row_.luma, first + run / 2), chroma_fill, first / 2 + (run - 1) / 4);
    return true;
  }

  bool between_rows(RowSum chroma) const {
    const int run = stepped_run(3);
    if (run == 0) return false;
    row_.write_luma({0, run}, [&](int k) { return bilinear(row_.luma, x_at(k), y_); });
    row_.write_chroma({0, run}, [&](const Channel& channel, int k) {
      return sample_anywhere(channel, x_at(k) >> 1, y_ >> 1);
    });
    const int last = whole_part(x_at(run - 1)), top = whole_part(y_);
    const int luma =
        blend(row_.luma.at(last + 1, top), row_.luma.at(last + 1, top + 1), fraction(y_));
    fill_rest(run, whole_part(luma), {chroma.upper, chroma.upper}, last / 2);
    return true;
  }

  bool along_row(RowSum luma, RowSum chroma) const {
    const int run = stepped_run(2);
    if (run == 0) return false;
    row_.write_luma({0, run}, [&](int k) { return luma.linear(row_.luma, x_at(k)); });
    row_.write_chroma({0, run}, [&](const Channel& channel, int k) {
      return chroma.linear(channel, x_at(k) >> 1);
    });
    // Chroma was sampled at the first column of each pair, so its last column is found from there.
    const int last = whole_part(x_at(run - 1)), last_pair = whole_part(x_at((run - 1) & ~1));
    fill_rest(run, luma.mean(row_.luma, last + 1), chroma, last_pair / 2);
    return true;
  }

  FrameRow row_;
  int x_;
  int y_;
};

void build_level_row(FrameRow row) {
  row.line.dy = 0;
  const bool is_regular = row.line.x >= 0 && row.line.y >= 0 && row.line.dx > 0;
  // stepped_run divides by dx, and the runs test just the far edges, so a start before the frame
  // must not get there.
  if (!is_regular || !LevelRow(row).build()) row.write_tested({0, row.length});
}

}  // namespace

void ref_buildScaleSlice(Image* frame, int y, int rows, int /*width*/, float* model, float scale_x,
                         float scale_y, uint8_t* slice, int frame_index, int count, int slice_pitch,
                         int x0, int x1, Rect* crop) {
  // The frame's bytes are count apart: with count 4 and index 2, its sample in group 3 is at byte
  // 3 * 4 + 2 = 14.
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
  region.build(build_level_row);
}
