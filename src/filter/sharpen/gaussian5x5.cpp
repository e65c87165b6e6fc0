/*
 * Blurs each row in two passes: five source rows are weighted into a row of 16-bit sums, and five
 * neighbouring sums then make each pixel. An output row depends on source rows alone, so workers
 * can take bands in any order, each with its own row buffer. The output has to be a separate
 * plane, since the next two rows still read the source of a row already blurred.
 */
#include "filter/sharpen/gaussian5x5.h"

#include <array>

#include "filter/worker_count.h"
#include "platform/binomial.h"
#include "platform/buffer.h"
#include "platform/work_queue.h"
#include "platform/workers.h"

using namespace velmora;

namespace {

constexpr int kTaps = 5;
constexpr int kRadius = kTaps / 2;
constexpr int kChunkCount = 32;
constexpr int kRowBufferSlack = 13;

// The row buffer is used as 16-bit sums.
using Sum [[gnu::may_alias]] = uint16_t;

void blur_row(Plane<const uint8_t> input, int y, Sum* __restrict sums, uint8_t* __restrict out) {
  const int width = input.width;
  std::array<const uint8_t*, kTaps> rows;
  for (int i = 0; i < kTaps; ++i) rows[i] = input.reflected_row(y - kRadius + i);
  for (int x = 0; x < width; ++x) sums[x] = binomial<kTaps>([&](int i) { return rows[i][x]; });
  // The horizontal pass reads two sums beyond each end, so these are mirrored first: sums[-1]
  // takes sums[1], and sums[-2] takes sums[2].
  for (const int x : {-2, -1, width, width + 1}) sums[x] = sums[reflected(x, width)];
  for (int x = 0; x < width; ++x) {
    const uint16_t sum = binomial<kTaps>([&](int i) { return sums[x - kRadius + i]; });
    // Each pass has weights adding up to 16, so 256 in all. A white area sums to 255 * 256 =
    // 65280, and adding 128 to round still fits 16 bits.
    out[x] = static_cast<uint16_t>(sum + 128) >> 8;
  }
}

struct BlurJob {
  Plane<const uint8_t> input;
  Plane<uint8_t> output;
  int32_t* row_buffer;
  RowChunks* chunks;
  int result = kOk;

  void blur(Band rows) const {
    GaussianBlur5x5_Rang(input.data, input.width, input.height, input.pitch, output.data,
                         output.pitch, row_buffer, rows.begin, rows.end);
  }

  int run() const {
    return chunks->drain([&](Band rows) { blur(rows); });
  }
};

}  // namespace

void GaussianBlur5x5_Rang(const uint8_t* src, int width, int height, int src_pitch, uint8_t* dst,
                          int dst_pitch, int32_t* row_buffer, int first_row, int end_row) {
  const Plane<const uint8_t> input{src, width, height, src_pitch};
  const Plane<uint8_t> output{dst, width, height, dst_pitch};
  if (input.empty()) return;
  // Starting two elements in leaves room for sums[-2] and sums[-1].
  Sum* sums = reinterpret_cast<Sum*>(row_buffer) + kRadius;
  for (int y = first_row; y < end_row; ++y) blur_row(input, y, sums, output.row(y));
}

void* thread_image_gaussianblur5x5(void* job) { return run_job<BlurJob>(job); }

int velmora::gaussian_blur5x5(void* memory, Plane<const uint8_t> input, Plane<uint8_t> output,
                              int threads) {
  const int workers = filter_workers(threads);
  const Buffer<int32_t> rows(memory, workers, int64_t{input.width} + kRowBufferSlack);
  if (!rows) return kOutOfMemory;
  if (workers == 1) {
    // Calling blur() directly bypasses run(), so the job needs no queue.
    BlurJob{input, output, rows.data(), nullptr}.blur({0, input.height});
    return kOk;
  }

  RowChunks chunks(input.height, kChunkCount, /*multiple=*/2);
  if (!chunks) return kEventFailed;
  return run_workers(thread_image_gaussianblur5x5, workers, [&](int worker) {
    return BlurJob{input, output, rows.row(worker), &chunks};
  });
}
