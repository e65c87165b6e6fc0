/*
 * Resizes planes of 8-bit or 32-bit samples by 2 or 4 in either direction, with one set of
 * templates for both types. The entry points check factors and sizes, then start four workers that
 * draw chunks of destination rows. Each chunk goes through the exported row function to
 * resample_rows, which picks enlarge or reduce. A chunk writes its own rows and only reads the
 * source, so chunks need no order.
 */
#include "filter/guided/fast_resample.h"

#include <array>
#include <type_traits>
#include <utility>

#include "platform/plane.h"
#include "platform/work_queue.h"
#include "platform/workers.h"

using namespace velmora;

namespace {

constexpr int kWorkers = 4;
constexpr int kChunkCount = 16;
// Enlarging goes by strips of this many columns, so that its two rows fit on the stack.
constexpr int kStripWidth = 1024;

// The sample at `index`, or past the end the last but one.
int mirrored(int index, int length) { return reflected(std::min(index, length), length); }

// The value `step` 2^kUp-ths of the way from `first` to `second`, rounded down.
template <int kUp, class T>
T interpolate(T first, T second, int step) {
  using Wide = std::conditional_t<sizeof(T) == 1, uint16_t, int64_t>;
  // Four times 255 fits 16 bits, while 32-bit samples need the 64-bit type. From 10 to 20 at step
  // 3 of 4, this gives (10 * 1 + 20 * 3) >> 2 = 17.
  return static_cast<Wide>(Wide{first} * ((1 << kUp) - step) + Wide{second} * step) >> kUp;
}

// Writes `columns` of an enlarged row; they start on a source sample.
template <int kUp, class T>
void enlarge_row(const T* __restrict source, int length, Band columns, T* __restrict out) {
  constexpr int kFactor = 1 << kUp;
  const int first = columns.begin >> kUp;
  // Counts the samples in the strip that have a real successor, so the loop below needs no
  // clamping. It is 0 when the strip starts at or after the last sample.
  const int inner = std::max(std::min(columns.end >> kUp, length - 1) - first, 0);
  for (int i = 0; i < inner; ++i) {
    for (int step = 0; step < kFactor; ++step) {
      out[i * kFactor + step] = interpolate<kUp>(source[first + i], source[first + i + 1], step);
    }
  }
  for (int i = inner * kFactor; i < columns.size(); ++i) {
    // The output may be wider than the samples reach. Two samples enlarged by 4 cover columns 0 to
    // 7, so in an output of 11 columns the last three repeat column 7.
    const int x = std::min(columns.begin + i, length * kFactor - 1);
    const int next = mirrored(x / kFactor + 1, length);
    out[i] = interpolate<kUp>(source[x / kFactor], source[next], x % kFactor);
  }
}

template <int kUp, class T>
void enlarge(Plane<const T> input, Plane<T> output, Band rows) {
  std::array<T, kStripWidth> lines[2];
  T* top = lines[0].data();
  T* bottom = lines[1].data();
  for (int left = 0; left < output.width; left += kStripWidth) {
    const Band columns{left, std::min(left + kStripWidth, output.width)};
    // Indices must come in sequence: the old bottom line becomes the top one, and only the new
    // bottom line is computed.
    const auto advance_to = [&](int index) {
      std::swap(top, bottom);
      enlarge_row<kUp>(input.row(mirrored(index, input.height)), input.width, columns, bottom);
    };
    // This fills just the bottom line; the first pass of the loop moves it to the top and loads
    // its successor. A band may thus start between samples: enlarging by 4 from row 6 loads source
    // rows 1 and 2, and row 8 then brings in row 3.
    advance_to(rows.begin >> kUp);
    for (int y = rows.begin; y < rows.end; ++y) {
      const int step = y % (1 << kUp);
      if (step == 0 || y == rows.begin) advance_to((y >> kUp) + 1);
      T* out = output.row(y) + left;
      for (int i = 0; i < columns.size(); ++i) out[i] = interpolate<kUp>(top[i], bottom[i], step);
    }
  }
}

template <class T>
void reduce(Plane<const T> input, Plane<T> output, int down, Band rows) {
  for (int y = rows.begin; y < rows.end; ++y) {
    // The sizes that resample() derives stay inside the source. The clamps here and below serve
    // direct calls of the row functions with other sizes.
    const T* in = input.clamped_row(y << down);
    T* out = output.row(y);
    for (int x = 0; x < output.width; ++x) out[x] = in[std::min(x << down, input.width - 1)];
  }
}

bool valid_factors(int up, int down) {
  // Admits (1, 0), (2, 0), (0, 1) and (0, 2). A negative factor fails on the minimum, and two
  // zeros fail on the sum.
  return std::min(up, down) == 0 && (up + down == 1 || up + down == 2);
}

template <class T>
void resample_rows(Plane<const T> input, Plane<T> output, int up, int down, Band rows) {
  // Callers may pass rows beyond the plane; they are cut off. There is no result to report a bad
  // factor with, so nothing is written then.
  rows = {std::max(rows.begin, 0), std::min(rows.end, output.height)};
  if (input.empty() || rows.empty() || !valid_factors(up, down)) return;
  if (up == 1) return enlarge<1>(input, output, rows);
  if (up == 2) return enlarge<2>(input, output, rows);
  reduce(input, output, down, rows);
}

template <class T, auto kKernel>
struct ResampleJob {
  Plane<const T> input;
  Plane<T> output;
  int up;
  int down;
  RowChunks* chunks;
  int result = kOk;

  int run() const {
    return chunks->drain([&](Band rows) {
      kKernel(input.data, input.height, input.width, output.data, output.height, output.width, up,
              down, rows.begin, rows.end);
    });
  }
};
using ResampleJob8 = ResampleJob<uint8_t, fast_bilinear_8U>;
using ResampleJob32 = ResampleJob<int32_t, fast_bilinear_32I>;

template <class Job, class T>
int resample(ThreadEntry entry, const T* src, T* dst, int height, int width, int up, int down) {
  if (!valid_factors(up, down)) return kUnsupported;
  const Plane<const T> input{src, width >> up, height >> up, width >> up};
  const Plane<T> output{dst, width >> down, height >> down, width >> down};
  // The order of these checks matters. Three columns reduced by 4 leave none to write, which is a
  // success; three columns enlarged by 4 would need a source that is 0 wide, which is an error.
  if (output.empty()) return kOk;
  if (input.empty()) return kInvalidArgument;

  // When enlarging, the chunk multiple equals the factor, so that chunks start on a source row.
  RowChunks chunks(output.height, kChunkCount, up == 2 ? 4 : 2);
  if (!chunks) return kEventFailed;
  return run_workers(entry, kWorkers, [&](int) { return Job{input, output, up, down, &chunks}; });
}

}  // namespace

int fastBilinearInter_8U(const uint8_t* src, uint8_t* dst, int height, int width, int up,
                         int down) {
  return resample<ResampleJob8>(thread_fast_bilinear_8U, src, dst, height, width, up, down);
}

int fastBilinearInter_32I(const int32_t* src, int32_t* dst, int height, int width, int up,
                          int down) {
  return resample<ResampleJob32>(thread_fast_bilinear_32I, src, dst, height, width, up, down);
}

void* thread_fast_bilinear_8U(void* job) { return run_job<ResampleJob8>(job); }
void* thread_fast_bilinear_32I(void* job) { return run_job<ResampleJob32>(job); }

void fast_bilinear_8U(const uint8_t* src, int src_height, int src_width, uint8_t* dst,
                      int dst_height, int dst_width, int up, int down, int row0, int row1) {
  // The width doubles as the pitch, since the planes have no padding. Plane takes the width first,
  // while these functions take the height first.
  resample_rows<uint8_t>({src, src_width, src_height, src_width},
                         {dst, dst_width, dst_height, dst_width}, up, down, {row0, row1});
}

void fast_bilinear_32I(const int32_t* src, int src_height, int src_width, int32_t* dst,
                       int dst_height, int dst_width, int up, int down, int row0, int row1) {
  resample_rows<int32_t>({src, src_width, src_height, src_width},
                         {dst, dst_width, dst_height, dst_width}, up, down, {row0, row1});
}
