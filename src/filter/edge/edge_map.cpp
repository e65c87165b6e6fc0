/*
 * Builds the reduced edge map in eight bands, each handled by a worker. CalcEdgeMap sizes and
 * zeroes the map, prepares the resize tables and a scratch part for each band; run() then reduces
 * the band's rows, marks the gradients and lets each 3 x 3 group vote. A band has its own map rows
 * and its own scratch, so no band waits for another.
 */
#include "filter/edge/edge_map.h"

#include <cstdlib>

#include "platform/arithmetic.h"
#include "platform/buffer.h"
#include "platform/workers.h"

using namespace velmora;

namespace {

constexpr int kBands = 8;
// A vote reads marks one row away, and those marks read reduced rows one further away, hence two.
// With less, the votes at a band's ends would count zeroed marks and show a seam.
constexpr int kMargin = 2;  // the reduced rows that a band needs on either side

// Writes 1 for a strong gradient, and 0 elsewhere and on the border.
void mark_gradients(Plane<const uint8_t> reduced, int threshold, Plane<uint8_t> marks) {
  fill_plane(marks, 0);
  for (int y = 1; y < reduced.height - 1; ++y) {
    const uint8_t* above = reduced.row(y - 1);
    const uint8_t* row = reduced.row(y);
    const uint8_t* below = reduced.row(y + 1);
    uint8_t* __restrict out = marks.row(y);
    for (int x = 1; x < reduced.width - 1; ++x) {
      out[x] =
          std::max(std::abs(row[x - 1] - row[x + 1]), std::abs(above[x] - below[x])) > threshold;
    }
  }
}

void majority_row(const uint8_t* __restrict marks, int pitch, int width, uint8_t* __restrict out) {
  const auto column = [=](int x) { return marks[x - pitch] + marks[x] + marks[x + pitch]; };
  for (int x = 1; x < width - 1; ++x) {
    // Marks are 0 or 1, so the sum counts them. The outer columns are not written and keep the
    // map's 0.
    out[x] = column(x - 1) + column(x) + column(x + 1) >= 5 ? 255 : 0;
  }
}

}  // namespace

int _tag_EDGEMAPTHREAD::run() const {
  const int begin = std::max(first_row, 1);
  const int end = std::min(end_row, map.height - 2);
  // Small maps leave bands without work: ten rows give bands of two, so the last would run from
  // row 14 to row 10. Returning here keeps a negative height out of the planes below.
  if (end - begin < 2) return kOk;

  const int top = std::max(first_row - kMargin, 0);
  const int bottom = std::min(end_row + kMargin, map.height);
  const Plane<uint8_t> reduced{scratch, map.width, bottom - top, map.pitch};
  // The row after the last reduced one is where the marks begin, in the same scratch part.
  const Plane<uint8_t> marks{reduced.row(reduced.height), map.width, reduced.height, map.pitch};
  if (const int failure =
          ImageResize_BL(source.data, source.width, source.height, source.pitch, 1, reduced.data,
                         map.width, map.height, top, bottom, reduced.pitch, index, tables)) {
    return failure;
  }
  mark_gradients(reduced, threshold, marks);
  for (int y = begin; y < end; ++y) {
    majority_row(marks.row(y - top), marks.pitch, map.width, map.row(y));
  }
  return kOk;
}

int CalcEdgeMap(void* memory, uint8_t* src, int width, int height, int pitch, int factor,
                int threshold, uint8_t** edge_map, int* map_width, int* map_height,
                int* map_pitch) {
  const Plane<const uint8_t> source{src, width, height, pitch};
  if (source.empty() || factor < 1) return kInvalidArgument;
  // Rounds up, so that a partial block at the end gets a map pixel too: 10 columns by a factor of
  // 4 give 3.
  const int columns = (width - 1) / factor + 1;
  const int rows = (height - 1) / factor + 1;

  Buffer<uint8_t> pixels(memory, rows, round_up(columns, 4));
  if (!pixels) return kOutOfMemory;
  // The workers leave the border unwritten, so it keeps this 0.
  pixels.fill(0);
  const Plane<uint8_t> map = pixels.plane().crop({0, 0, columns, rows});
  BilinearTables tables(memory, width, height, 1, columns, rows, kBands);
  if (!tables) return tables.result();

  // The last band takes the rest, which may be more than the others have.
  const int band_rows = round_up((rows + kBands / 2) / kBands, 2);
  // With 19 rows, seven bands have 2 and the last has 5, so the scratch parts are sized for 5.
  const int most_rows = std::max(band_rows, rows - (kBands - 1) * band_rows);
  const Buffer<uint8_t> scratch(memory, kBands, int64_t{2} * (most_rows + 2 * kMargin) * map.pitch);
  if (!scratch) return kOutOfMemory;

  const auto make_band = [&](int band) {
    const int end = band == kBands - 1 ? rows : (band + 1) * band_rows;
    return _tag_EDGEMAPTHREAD{
        band, source, map, band * band_rows, end, threshold, scratch.row(band), tables.get()};
  };
  // A failure returns before the outputs are set. Ownership of the map passes to the caller only
  // with release().
  if (const int result =
          run_workers(thread_calc_edagemap, kBands, make_band, Caller::kRunsFirstJob)) {
    return result;
  }

  *edge_map = pixels.release();
  *map_width = map.width;
  *map_height = map.height;
  *map_pitch = map.pitch;
  return kOk;
}

void* thread_calc_edagemap(void* band) { return run_job<_tag_EDGEMAPTHREAD>(band); }
