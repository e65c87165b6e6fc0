/*
 * Halves 8-bit images after smoothing them with a five-tap binomial kernel in both directions.
 * Each output row blurs five source rows into one line of 16-bit column sums, extended past the
 * image by the border rule, and then samples every second position of that line. Rows depend on
 * the source alone, so single-channel images are split into stripes that run in parallel, each
 * with its own scratch line.
 */
#include "kpr/imgproc/pyramids.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>

#include "kpr/core/matrix.h"
#include "kpr/imgproc/pixel_border.h"
#include "platform/binomial.h"

using namespace velmora;

namespace ivx {
namespace {

constexpr char kFile[] = "src/Modules/imgproc/src/pyramids";
constexpr Site kSite{"void ivx::pyrDown(ivx::InArr, ivx::OutArr, const Size&, int)", kFile, 580};
constexpr Site kSerialSite{"void ivx::pyrDown8UC1_(const ivx::Mat&, ivx::Mat&, int)", kFile, 297};
constexpr Site kStripeSite{
    "virtual void ivx::pyrDown8UC1_tInvoker::operator()(const ivx::Range&) const", kFile, 430};

constexpr double kStripes = 4.0;
constexpr int kTaps = 5;
constexpr int kRadius = kTaps / 2;

using Rows = std::array<const uint8_t*, kTaps>;

// The weights add up to 16, so a sum is at most 16 * 255 = 4080.
void blur_columns(Rows rows, int first, int count, uint16_t* __restrict sums) {
  for (int x = 0; x < count; ++x) {
    sums[x] = binomial<kTaps>([&](int i) { return rows[i][first + x]; });
  }
}

void halve_row(const uint16_t* __restrict sums, int width, int cn, uint8_t* __restrict output) {
  const auto sample = [&](int first, int step) {
    // After both passes the weights add up to 256. The largest total is 65280 + 128 = 65408, which
    // still fits 16 bits, and the 128 makes the shift round to nearest.
    const uint16_t sum = binomial<kTaps>([&](int i) { return sums[first + i * step]; }) + 128;
    return static_cast<uint8_t>(sum >> 8);
  };
  if (cn == 1) {  // apart, so that it vectorises
    for (int x = 0; x < width; ++x) output[x] = sample(2 * x, 1);
    return;
  }
  for (int x = 0; x < width; ++x) {
    for (int c = 0; c < cn; ++c) output[x * cn + c] = sample(2 * x * cn + c, cn);
  }
}

// Down the columns first: that pass reads whole rows, and leaves the strided one a single row.
void halve_rows(const Mat& src, Mat& dst, const Range& range, int border, const Site& site) {
  check(std::abs(2 * int64_t{dst.cols} - src.cols) <= 2 &&
            std::abs(2 * int64_t{dst.rows} - src.rows) <= 2,
        "abs(dsize.width*2 - ssize.width) <= 2 && abs(dsize.height*2 - ssize.height) <= 2", site);
  if (src.rows <= 0 || src.cols <= 0 || dst.empty()) return;

  // The sums stand for the source's columns from -kRadius up to `end`.
  const int cn = src.channels();
  // For 4 output columns this is 11 entries per channel, standing for source columns -2..8. The
  // last output pixel is centred on column 6 and reads 4..8.
  const auto line = make_scratch<uint16_t>((2 * int64_t{dst.cols} + kTaps - 2) * cn);
  if (!line) return;
  uint16_t* sums = &line[kRadius * cn];
  const int end = 2 * dst.cols + kRadius - 1;
  // The size check allows a source shorter or longer than twice the output. With 6 source and 4
  // output columns, end is 9, so columns 6, 7 and 8 come from the border rule.
  const int inner_end = std::min(end, src.cols);

  for (int y = range.start; y < range.end; ++y) {
    Rows rows;
    for (int i = 0; i < kTaps; ++i) {
      // Output row y is centred on source row 2 * y, so the taps cover 2 * y - 2 to 2 * y + 2.
      rows[i] = src.ptr(border_index(2 * y - kRadius + i, src.rows, border));
    }
    const auto blur_outside = [&](int x) {
      blur_columns(rows, border_index(x, src.cols, border) * cn, cn, sums + x * cn);
    };
    for (int x = -kRadius; x < 0; ++x) blur_outside(x);
    blur_columns(rows, 0, inner_end * cn, sums);
    for (int x = inner_end; x < end; ++x) blur_outside(x);
    // Passed from the start of the line rather than from sums, so that the first tap of output
    // column x falls on source column 2 * x - 2.
    halve_row(line.get(), dst.cols, cn, dst.ptr(y));
  }
}

bool suits_fast_path(const Mat& src, int border) {
  return src.channels() == 1 && border == BORDER_REFLECT_101;
}

}  // namespace

void pyrDown8UC1_tInvoker::operator()(const Range& rows) const {
  if (suits_fast_path(src_, border_)) halve_rows(src_, dst_, rows, border_, kStripeSite);
}

void pyrDown8UC1_par(const Mat& src, Mat& dst, int borderType) {
  ivx::parallel_for_({0, dst.rows}, pyrDown8UC1_tInvoker(src, dst, borderType), kStripes);
}

void pyrDown8UC1_(const Mat& src, Mat& dst, int borderType) {
  if (suits_fast_path(src, borderType)) {
    halve_rows(src, dst, {0, dst.rows}, borderType, kSerialSite);
  }
}

void pyrDown(InArr src, OutArr dst, const Size& dstSize, int borderType) {
  reporting_exceptions(kSite, [&] {
    const Mat source = src.getMat();
    // Odd sizes round up: a 7 x 5 source gives 4 x 3.
    const Size half((source.cols + 1) / 2, (source.rows + 1) / 2);
    Mat destination = output_matrix(dst, dstSize == Size() ? half : dstSize, source.type());
    if (source.depth() != CV_8U) return report(StsUnsupportedFormat, "", kSite);
    if (destination.empty()) return;
    if (source.channels() == 1) return pyrDown8UC1_par(source, destination, borderType);
    // cv::pyrDown gives the same bytes, but starts a pool of threads that outlives the call.
    if (check_pixel_border(borderType, kSite)) {
      halve_rows(source, destination, {0, destination.rows}, borderType, kSite);
    }
  });
}

}  // namespace ivx
