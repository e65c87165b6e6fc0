/*
 * Computes the horizontal and vertical Scharr derivatives of 8-bit images with vector
 * instructions. Control runs from calcSharrDeriv_opt through worker threads, which draw bands of
 * rows from a shared queue, to scharr_rows, scharr_row and at last derive_samples, which does the
 * arithmetic. scharr_row settles the image's borders by choosing row pointers and neighbour
 * offsets, so the arithmetic has no border case.
 */
#include "align/flow/calcsharrderi_opt.h"

#include <algorithm>

#include "kpr/core/border.h"
#include "kpr/core/matrix.h"
#include "platform/row_loops.h"
#include "platform/work_queue.h"
#include "platform/workers.h"

using namespace velmora;

namespace {

constexpr int kWorkers = 4;
// With eight bands for each worker, one that is held up leaves its share to the others.
constexpr int kBands = 32;
constexpr int kBandMultiple = 4;
constexpr Site kSite{"void calcSharrDeri_Region(const ivx::Mat&, ivx::Mat&, int, int, short int*)",
                     "src/calcsharrderi_opt", 89};

// A run of samples with the rows around it; `left` and `right` lead from one to its neighbours.
struct Samples {
  const uint8_t* above;
  const uint8_t* row;
  const uint8_t* below;
  // Offsets in samples, not pixels: inside an image of 3 channels they are -3 and 3.
  int left;
  int right;
};

// A block's rows are too short to afford a scalar tail.
void derive_samples(Samples s, int count, int16_t* pairs) {
  cover_row(hn::ScalableTag<int16_t>(), count, [=](auto d, int x) {
    const auto difference = [&](const uint8_t* a, const uint8_t* b) {
      return load_widened(d, a + x) - load_widened(d, b + x);
    };
    const auto three = hn::Set(d, 3), ten = hn::Set(d, 10);
    const auto falling = difference(s.below + s.right, s.above + s.left);
    // The two diagonal differences serve both kernels: their sum goes into ix, their difference
    // into iy. At an upright edge from 0 to 255 both are 255, so ix is 3 * 510 + 10 * 255 = 4080,
    // which fits 16 bits, and iy is 0.
    const auto rising = difference(s.above + s.right, s.below + s.left);
    const auto ix = three * (falling + rising) + ten * difference(s.row + s.right, s.row + s.left);
    const auto iy = three * (falling - rising) + ten * difference(s.below, s.above);
    hn::StoreInterleaved2(ix, iy, d, pairs + 2 * x);
  });
}

struct ScharrJob {
  const ivx::Mat* source;
  const ivx::Mat* derivatives;
  WorkQueue* bands;
  int result = kOk;

  int run() const {
    return bands->drain([&](int band) {
      check(source->depth() == CV_8U, "depth == TYPE_8U", kSite);
      scharr_rows(*source, band_of(source->rows, kBands, band, kBandMultiple), *derivatives);
      return kOk;
    });
  }
};

}  // namespace

void velmora::scharr_row(const ivx::Mat& source, int channels, int y, Band columns,
                         int16_t* pairs) {
  const auto row = [&](int index) {
    // Above row 0 lies row 1 again, so both outer rows are the same there and iy comes out as 0.
    // The first and last columns get an ix of 0 in the same way.
    return source.ptr(border_index(index, source.rows, ivx::BORDER_REFLECT_101));
  };
  const auto step_to = [&](int neighbour, int x) {
    return (border_index(neighbour, source.cols, ivx::BORDER_REFLECT_101) - x) * channels;
  };
  // The first and the last column are runs of their own, since their neighbours are reflected.
  const int last = source.cols - 1;
  for (int x = columns.begin; x < columns.end;) {
    // For 100 columns the runs are 0, 1 to 98, and 99. Within a run the offsets to the neighbours
    // are constant, as derive_samples needs.
    const int end = x == 0 || x == last ? x + 1 : std::min(columns.end, last);
    const int sample = x * channels;
    derive_samples({row(y - 1) + sample, row(y) + sample, row(y + 1) + sample, step_to(x - 1, x),
                    step_to(x + 1, x)},
                   (end - x) * channels, pairs + 2 * (x - columns.begin) * channels);
    x = end;
  }
}

void velmora::scharr_rows(const ivx::Mat& source, Band rows, const ivx::Mat& derivatives) {
  const auto output = plane_of<int16_t>(derivatives);
  // Only the rows of this band are written, while the rows around it are read from the source, so
  // bands can be computed at the same time.
  for (int y = rows.begin; y < rows.end; ++y) {
    scharr_row(source, source.channels(), y, {0, source.cols}, output.row(y));
  }
}

void* thread_calc_sharrderi(void* job) { return run_job<ScharrJob>(job); }

int calcSharrDeriv_opt(void* /*memory*/, const ivx::Mat& src, ivx::Mat& dst) {
  return guarded([&] {
    const ivx::Mat source = src;  // dst may be the same header
    // Each channel of the source needs two in dst, one for Ix and one for Iy.
    if (!create_matrix(dst, source.size(), CV_16SC(2 * source.channels()))) return kOutOfMemory;
    WorkQueue bands(kBands);
    if (!bands) return kEventFailed;
    return run_workers(thread_calc_sharrderi, kWorkers, [&](int) {
      return ScharrJob{&source, &dst, &bands};
    });
  });
}
