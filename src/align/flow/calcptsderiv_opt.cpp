/*
 * Computes Scharr derivatives only near the given points, each in a block of its own, and pastes
 * them into a full-size image. calcPtsDeriv_opt turns the points into block corners,
 * DerivativeBlocks::derive shares the blocks among worker threads, and the calling thread then
 * pastes the results. Block i belongs to point i throughout, so even a point that has no cell
 * keeps its place.
 */
#include "align/flow/calcptsderiv_opt.h"

#include <algorithm>

#include "align/flow/calcsharrderi_opt.h"
#include "align/flow/lk_window.h"
#include "align/flow/prefetch_inside.h"
#include "kpr/core/border.h"
#include "kpr/core/matrix.h"
#include "platform/work_queue.h"
#include "platform/workers.h"

using namespace velmora;

namespace {

constexpr int kWorkers = 4;
constexpr int kChunks = 8;
constexpr int kChunkMultiple = 4;
constexpr Site kSite{
    "MVoid calcPtsDeri_Region(const ivx::Mat&, ivx::Mat&, ivx::vector<ivx::Point_<float> >&, "
    "MInt32, MInt32, ivx::Size, MShort*)",
    "src/calcptsderiv_opt", 89};

// A block's row holds Ix and Iy in turn, hence width / 2 cells. With corner.x = -2, 11 cells and a
// source of 100 columns, x = -2 and -1 are handled singly, and 0 to 8 in one call of scharr_row.
void derive_block(const ivx::Mat& source, ivx::Point corner, int border, Plane<int16_t> block) {
  const int right = corner.x + block.width / 2;
  for (int i = 0; i < block.height; ++i) {
    const int y = border_index(corner.y + i, source.rows, border);
    for (int x = corner.x; x < right;) {
      // The cells inside the source are one run; the others come one at a time.
      const int column = border_index(x, source.cols, border);
      const int count = x >= 0 && x < source.cols ? std::min(right, source.cols) - x : 1;
      int16_t* pairs = block.row(i) + 2 * (x - corner.x);
      if (y < 0 || column < 0) {
        std::fill_n(pairs, 2 * count, 0);
      } else {
        scharr_row(source, 1, y, {column, column + count}, pairs);
      }
      x += count;
    }
  }
}

// Asks for the pixels that a block is derived from.
HWY_INLINE void prefetch_block(const ivx::Mat& source, ivx::Point corner, Plane<int16_t> block) {
  // The 3 x 3 kernels reach one pixel beyond the block on each side.
  prefetch_inside(plane_of<const uint8_t>(source),
                  {corner.x - 1, corner.y - 1, block.width / 2 + 2, block.height + 2});
}

struct BlocksJob {
  const ivx::Mat* source;
  const DerivativeBlocks* blocks;
  const std::vector<ivx::Point>* corners;
  ivx::Size window;
  int border;
  WorkQueue* chunks;
  int result = kOk;

  int run() const {
    return chunks->drain([&](int chunk) {
      check(window.height == window.width && source->channels() == 1,
            "winsize.height==winsize.width && cn==1", kSite);
      const Band points = band_of(std::ssize(*corners), kChunks, chunk, kChunkMultiple);
      for (int i = points.begin; i < points.end; ++i) {
        // The next block's pixels are requested while this block is computed. The test keeps the
        // index within this chunk.
        if (i + 1 < points.end) prefetch_block(*source, (*corners)[i + 1], (*blocks)[i + 1]);
        derive_block(*source, (*corners)[i], border, (*blocks)[i]);
      }
      return kOk;
    });
  }
};

// Copies the part of a block that lies inside the image.
void paste_block(Plane<const int16_t> block, const ivx::Rect& place, const ivx::Mat& image) {
  const ivx::Rect inside = place & ivx::Rect({}, image.size());
  if (inside.empty()) return;
  // A block of 7 cells placed at x = -2 has 5 columns inside the image. Then part.x is 2, and the
  // crop takes the values from 4 up to 14 of each row, two for each cell.
  const ivx::Rect part = inside - place.tl();
  copy_plane(block.crop({2 * part.x, part.y, 2 * part.br().x, part.br().y}),
             plane_of<int16_t>(image(inside)));
}

}  // namespace

void* thread_calc_ptsderi(void* job) { return run_job<BlocksJob>(job); }

int DerivativeBlocks::derive(void* memory, const ivx::Mat& source,
                             const std::vector<ivx::Point>& corners, ivx::Size size,
                             ivx::Size window, int border) {
  // operator[] finds block i at row i * height_ of one tall buffer, so the height must be set
  // before any worker asks for a block.
  height_ = size.height;
  cells_ = Buffer<int16_t>(memory, int64_t{height_} * std::ssize(corners), int64_t{2} * size.width);
  if (!cells_) return kOutOfMemory;
  WorkQueue chunks(kChunks);
  if (!chunks) return kEventFailed;
  return run_workers(thread_calc_ptsderi, kWorkers, [&](int) {
    // The jobs hold pointers to this call's queue and corners, and must not outlive it.
    return BlocksJob{&source, this, &corners, window, border, &chunks};
  });
}

int calcPtsDeriv_opt(void* memory, const ivx::Mat& src, ivx::Mat& dst,
                     std::vector<ivx::Point2f>& points, ivx::Size win, int level) {
  return guarded([&] {
    const ivx::Mat source = src;  // dst may be the same header
    if (!create_matrix(dst, source.size(), CV_16SC2)) return kOutOfMemory;

    // A window of height 21 gives a reach of 11 and blocks of 23 x 23 cells.
    const int reach = std::max(win.height >> 1, 0) + 1;
    const ivx::Size size(2 * reach + 1, 2 * reach + 1);
    std::vector<ivx::Point> corners;
    corners.reserve(points.size());
    for (const ivx::Point2f& point : points) {
      const auto cell =
          window_origin(point * level_scale(level), size, source.size() + ivx::Size(reach, reach));
      // A point without a cell gets a block that ends just before row and column 0, for example
      // from -23 to -1. It is filled with zeros, and nothing of it is pasted.
      corners.push_back(cell ? *cell - ivx::Point(reach, reach) : -ivx::Point(size));
    }

    DerivativeBlocks blocks;
    if (const int result =
            blocks.derive(memory, source, corners, size, win, ivx::BORDER_CONSTANT)) {
      return result;
    }
    // Blocks of nearby points can overlap in dst, so one thread pastes them all. Where they
    // overlap, both hold the same values.
    for (int i = 0; i < std::ssize(corners); ++i) paste_block(blocks[i], {corners[i], size}, dst);
    return kOk;
  });
}
