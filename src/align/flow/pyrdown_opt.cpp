/*
 * Shrinks single-channel 8-bit images to a half or a quarter with a binomial filter. The public
 * functions let reduce_array settle the destination and then divide its rows among parallel
 * stripes, which share the source for reading and write separate rows. Within a stripe,
 * reduce_rows cuts each row into tiles, and reduce_tile first sums the source rows down each
 * column and then combines these sums along the row. Rounding happens once, at the end.
 */
#include "align/flow/pyrdown_opt.h"

#include <algorithm>
#include <array>
#include <cstdlib>

#include "align/flow/prefetch_inside.h"
#include "kpr/core/border.h"
#include "kpr/core/matrix.h"
#include "platform/arithmetic.h"
#include "platform/binomial.h"

using namespace velmora;

namespace {

constexpr double kStripes = 8.0;
// A tile makes 256 destination pixels at a half and 128 at a quarter.
constexpr int kTileColumns = 512;  // of the source: their sums stay on the stack and in the cache

constexpr Site kHalveSite{
    "virtual void Opt_pyrDown8UC1_tInvoker::operator()(const ivx::Range&) const", "src/pyrdown_opt",
    52};
constexpr Site kQuarterSite{
    "virtual void Opt_Gaus_pyrDown4_8UC1_tInvoker::operator()(const ivx::Range&) const",
    "src/pyrdown_opt", 274};

// The kernel of a reduction has kRatio + 1 taps, which add up to 2^kRatio.
template <int kRatio>
using Rows = std::array<const uint8_t*, kRatio + 1>;

template <int kRatio>
void sum_columns(Rows<kRatio> rows, int first, int count, uint16_t* __restrict sums) {
  // The sums never overlap the source rows, and __restrict tells the compiler so. It could not
  // assume that by itself, as uint8_t pointers may alias anything.
  for (int x = 0; x < count; ++x) {
    sums[x] = binomial<kRatio + 1>([&](int i) { return rows[i][first + x]; });
  }
}

template <int kRatio>
void reduce_sums(const uint16_t* __restrict sums, int count, uint8_t* __restrict output) {
  // Each of the two passes scales by 2^kRatio, so the shift divides by 16 at a half and by 256 at
  // a quarter. The largest value, 255 * 256 + 128 = 65408, still fits in 16 bits.
  constexpr int kShift = 2 * kRatio;
  for (int x = 0; x < count; ++x) {
    const uint16_t sum = binomial<kRatio + 1>([&](int i) { return sums[kRatio * x + i]; });
    output[x] = static_cast<uint16_t>(sum + (1 << (kShift - 1))) >> kShift;
  }
}

// Writes `count` pixels of a destination row, from column `first` on.
template <int kRatio>
void reduce_tile(const Rows<kRatio>& rows, int source_width, int first, int count,
                 uint8_t* output) {
  // The tile needs source columns left .. right - 1. At a half, 3 pixels from column 0 on need
  // columns -1 .. 5. If the source is 5 wide, columns 0 .. 4 are summed directly, while -1 is
  // reflected to 1 and 5 to 3.
  const int left = kRatio * first - kRatio / 2;
  const int right = left + kRatio * count + 1;
  const int inner_left = std::max(left, 0);
  // The outer max leaves an empty range, not a negative one, for a tile that starts beyond the
  // source.
  const int inner_right = std::max(std::min(right, source_width), inner_left);

  // Neighbouring pixels share column sums, so a tile uses kRatio * count + 1 of them, at most 513.
  std::array<uint16_t, kTileColumns + kRatio> sums;
  const auto sum_reflected = [&](int x) {
    const int column = border_index(x, source_width, ivx::BORDER_REFLECT_101);
    sums[x - left] = binomial<kRatio + 1>([&](int i) { return rows[i][column]; });
  };
  for (int x = left; x < inner_left; ++x) sum_reflected(x);
  sum_columns<kRatio>(rows, inner_left, inner_right - inner_left, &sums[inner_left - left]);
  for (int x = inner_right; x < right; ++x) sum_reflected(x);
  reduce_sums<kRatio>(sums.data(), count, output + first);
}

template <int kRatio>
void reduce_rows(const ivx::Mat& src, const ivx::Mat& dst, const ivx::Range& range) {
  if (src.empty() || dst.empty()) return;
  constexpr int kTileWidth = kTileColumns / kRatio;
  const auto input = plane_of<const uint8_t>(src);
  const auto output = plane_of<uint8_t>(dst);
  for (int y = range.start; y < range.end; ++y) {
    Rows<kRatio> rows;
    for (int i = 0; i <= kRatio; ++i) {
      // The taps are centred on source row kRatio * y. Row 0 at a half reads rows -1, 0 and 1, and
      // the reflection turns -1 into 1.
      const int row = kRatio * y - kRatio / 2 + i;
      rows[i] = input.row(border_index(row, src.rows, ivx::BORDER_REFLECT_101));
    }
    for (int x = 0; x < dst.cols; x += kTileWidth) {
      // Memory sets the pace, so what the tile below needs is fetched while this one is summed.
      const int count = std::min(kTileWidth, dst.cols - x);
      // These are the kRatio source rows that row y + 1 reads and row y does not: at a half, row y
      // ends at 2y + 1, so 2y + 2 and 2y + 3 are fetched.
      prefetch_inside(input, {kRatio * x, kRatio * y + kRatio / 2 + 1, kTileColumns, kRatio});
      prefetch_inside(output, {x, y + 1, count, 1});
      reduce_tile<kRatio>(rows, src.cols, x, count, output.row(y));
    }
  }
}

bool fits_ratio(const ivx::Mat& src, const ivx::Mat& dst, int ratio) {
  // The slack admits sides rounded either way: 101 columns may be halved to 50 or 51.
  return std::abs(dst.cols * ratio - src.cols) <= ratio &&
         std::abs(dst.rows * ratio - src.rows) <= ratio;
}

// Calls reduce(source, destination). An empty destination is created at `size`, else by the ratio.
template <class Reduce>
void reduce_array(ivx::InArr src, ivx::OutArr dst, ivx::Size size, int ratio, const Site& site,
                  Reduce reduce) {
  reporting_exceptions(site, [&] {
    const ivx::Mat source = src.getMat();
    if (size == ivx::Size()) size = {divide_up(source.cols, ratio), divide_up(source.rows, ratio)};
    // A destination that already has pixels keeps its size, and `size` is then ignored. This is
    // how a pyramid level gets written inside its own border.
    if (dst.empty() && !create_output(dst, size, source.type())) return;
    ivx::Mat destination = dst.getMat();
    if (source.type() == CV_8UC1) reduce(source, destination);
  });
}

}  // namespace

void Opt_pyrDown8UC1_tInvoker::operator()(const ivx::Range& rows) const {
  // reduce_rows can only reflect, so any other border type leaves the destination as it was.
  if (src_.channels() > 1 || border_ != ivx::BORDER_REFLECT_101) return;
  check(fits_ratio(src_, dst_, 2), "abs(dw*2 - sw) <= 2 && abs(dh*2 - sh) <= 2", kHalveSite);
  reduce_rows<2>(src_, dst_, rows);
}

void Opt_Gaus_pyrDown4_8UC1_tInvoker::operator()(const ivx::Range& rows) const {
  if (src_.channels() > 1) return;
  check(fits_ratio(src_, dst_, 4),
        "abs((dsize.width << 2) - ssize.width) <= 4 && "
        "abs((dsize.height << 2) - ssize.height) <= 4",
        kQuarterSite);
  reduce_rows<4>(src_, dst_, rows);
}

void opt_pyrDown8UC1_par(const ivx::Mat& src, ivx::Mat& dst, int borderType) {
  // The range counts destination rows, so no two stripes write the same one.
  ivx::parallel_for_({0, dst.rows}, Opt_pyrDown8UC1_tInvoker(src, dst, borderType), kStripes);
}

void opt_gaus_pyrDown4_8UC1_par(const ivx::Mat& src, ivx::Mat& dst) {
  ivx::parallel_for_({0, dst.rows}, Opt_Gaus_pyrDown4_8UC1_tInvoker(src, dst), kStripes);
}

void ivx::opt_pyrdown_gu3x3(InArr src, OutArr dst, const Size& dstSize, int borderType) {
  reduce_array(src, dst, dstSize, 2, kHalveSite, [&](const Mat& source, Mat& destination) {
    opt_pyrDown8UC1_par(source, destination, borderType);
  });
}

void opt_gaussian_down4(ivx::InArr src, ivx::OutArr dst) {
  // The empty size has reduce_array derive it from the ratio, rounding up: 101 x 50 becomes 26 x
  // 13.
  reduce_array(src, dst, {}, 4, kQuarterSite, opt_gaus_pyrDown4_8UC1_par);
}
