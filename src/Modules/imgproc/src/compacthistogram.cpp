/*
 * Describes the colours of an image by a histogram of 2048 bins, and compares or projects such
 * histograms. A pixel's three bytes are cut to their top bits and joined to one bin number, on
 * which the counting, the weighted counting and the back projection all rely. Counts may be
 * smoothed along the three colour axes and then scaled to a total of about 32768, the form that
 * the comparison expects. The weighted variant lets pixels near the centre of a patch count for
 * more.
 */
#include "kpr/imgproc/compacthistogram.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <numeric>

#include "kpr/core/log.h"
#include "kpr/core/matrix.h"
#include "kpr/imgproc/clip.h"
#include "platform/arithmetic.h"

using namespace velmora;

namespace ivx {
namespace {

constexpr char kFile[] = "src/Modules/imgproc/src/compacthistogram";
constexpr Site kCountSite{
    "void ivx::calcCompactHist(const ivx::Mat&, ivx::Mat&, const ivx::Mat&, bool, bool)", kFile, 1};
constexpr Site kProjectSite{
    "void ivx::calcBackProjectFB(const ivx::Mat&, const ivx::Mat&, const ivx::Mat&, ivx::Mat&)",
    kFile, 2};
constexpr Site kWeightsSite{"void ivx::calcKernelWeights(int, int, ivx::Mat&)", kFile, 3};
constexpr Site kKernelSite{
    "void ivx::calcKernelHistogram(const ivx::Mat&, const Rect&, ivx::Mat&, ivx::InArr, bool)",
    kFile, 293};

constexpr int kChannels = 3;
// 16 x 8 x 16 cells, from 4, 3 and 4 bits of the three bytes. It must agree with bin_at and kAxes.
constexpr int kBins = 2048;
constexpr double kUnity = 32768;  // Q15

// A direction through the flat array of bins: the cells in one line, and the distance in bins from
// one to the next.
struct Axis {
  int cells;
  int stride;
};
constexpr Axis kAxes[] = {{16, 1}, {8, 16}, {16, 128}};  // of c2, c1 and c0

// A pixel of 200, 100, 50 gives 12 * 128 + 3 * 16 + 3 = 1587. The greatest result is 2047, so no
// pixel can index past the bins.
int bin_at(const uint8_t* row, int x) {
  const uint8_t* pixel = row + kChannels * x;
  return (pixel[0] >> 4) * 128 + (pixel[1] >> 5) * 16 + (pixel[2] >> 4);
}

// The bins of a histogram made anew, all zero; null after a report.
int32_t* create_histogram(Mat& hist) {
  if (!create_matrix(hist, {kBins, 1}, CV_32SC1)) return nullptr;
  std::fill_n(hist.ptr<int32_t>(), kBins, 0);
  return hist.ptr<int32_t>();
}

// Scales the bins to a total of 32768, give or take the rounding of each: 1 and 3 become 8192 and
// 24576. A sum of 0 gets a scale of 0, which avoids the division and keeps empty bins at 0.
template <class Bin>
void normalizeHistBins(Bin* bins, size_t count) {
  const auto sum = static_cast<uint64_t>(std::accumulate(bins, bins + count, int64_t{0}));
  const double scale = sum == 0 ? 0 : kUnity / static_cast<double>(sum);
  for (size_t i = 0; i < count; ++i) bins[i] = round_to_int(scale * static_cast<double>(bins[i]));
}

// Weights 1 2 1 over 4 inside the line, and 2 1 over 3 at its ends, which have one neighbour. It
// works in place, so `before` carries the old value of the cell just overwritten. A line that
// begins 0 12 0 0 becomes 4 6 3 0.
template <class Bin>
void smooth_line(Bin* cell, Axis axis) {
  int64_t before = *cell;
  *cell = static_cast<Bin>((2 * before + cell[axis.stride]) / 3);
  cell += axis.stride;
  for (int i = 1; i < axis.cells - 1; ++i, cell += axis.stride) {
    const int64_t here = *cell;
    *cell = static_cast<Bin>((before + 2 * here + cell[axis.stride]) >> 2);
    before = here;
  }
  *cell = static_cast<Bin>((before + 2 * int64_t{*cell}) / 3);
}

template <class Bin>
void smoothHistBins(Bin* bins) {
  for (const Axis axis : kAxes) {
    // A slab is the run of bins that a full set of lines covers. For the axis of 8 cells and
    // stride 16 it is 128 bins, with 16 interleaved lines starting at its first 16 bins.
    for (int slab = 0; slab < kBins; slab += axis.cells * axis.stride) {
      for (int line = 0; line < axis.stride; ++line) smooth_line(bins + slab + line, axis);
    }
  }
}

// The profile at (x, y) of a patch. 2x + 1 - width is twice the distance from the centre.
int32_t kernel_weight(Size patch, int x, int y) {
  const int64_t dx = 2 * (int64_t{x} - patch.width / 2) + 1;
  const int64_t dy = 2 * (int64_t{y} - patch.height / 2) + 1;
  const int64_t area = int64_t{patch.width} * patch.height;
  // In a square patch this reaches 0 on the inscribed circle, and the corners beyond are cut to 0.
  // For 4 x 4 the four middle pixels get 16 - 1 - 1 = 14, those beside a corner 16 - 9 - 1 = 6,
  // and the corners 0.
  return std::max(saturate<int32_t>(area - dx * dx - dy * dy), 0);
}

}  // namespace

void calcCompactHist(const Mat& image, Mat& hist, const Mat& mask, bool smooth, bool normalize) {
  reporting_exceptions(kCountSite, [&] {
    const Mat source = image, selection = mask;  // hist may be the same object as either
    int32_t* bins = create_histogram(hist);
    if (!bins || source.empty()) return;
    for (int y = 0; y < source.rows; ++y) {
      const uint8_t* row = source.ptr(y);
      // Without a mask every pixel counts. A given mask is read as bytes over the whole width of
      // the image, so it must be at least that large.
      const uint8_t* selected = selection.empty() ? nullptr : selection.ptr(y);
      for (int x = 0; x < source.cols; ++x) {
        if (!selected || selected[x]) ++bins[bin_at(row, x)];
      }
    }
    // Smoothing comes first because it truncates and does not keep the total; scaling afterwards
    // restores the sum.
    if (smooth) smoothHistBins(bins);
    if (normalize) normalizeHistBins(bins, kBins);
  });
}

void normalizeCompactHistogram(Mat& hist) { normalizeHistBins(hist.ptr<int32_t>(), hist.total()); }

// A histogram is empty when there was no memory to make it.
void smoothCompactHistogram(Mat& hist) {
  if (!hist.empty()) smoothHistBins(hist.ptr<int32_t>());
}

// The Bhattacharyya coefficient: the sum of the roots of the bins' products. Both histograms must
// be scaled to 32768, which keeps a product within 2^30. Equal ones then score about 1, those that
// share no bin score 0, and so does an empty one.
double compareCompactHist(const Mat& hist1, const Mat& hist2) {
  if (hist1.empty() || hist2.empty()) return 0;
  const uint32_t *first = hist1.ptr<uint32_t>(), *second = hist2.ptr<uint32_t>();
  uint32_t sum = 0;
  for (int i = 0; i < kBins; ++i) sum += sqrt32u(static_cast<int>(first[i] * second[i]));
  return sum / kUnity;
}

// 2048 roots of 16 bits need no wider a sum.
double compareKernelHistogram(const Mat& hist1, const Mat& hist2) {
  return compareCompactHist(hist1, hist2);
}

void calcBackProjectFB(const Mat& foreground, const Mat& background, const Mat& image, Mat& dst) {
  reporting_exceptions(kProjectSite, [&] {
    const Mat source = image;  // dst may be the same object
    if (!create_matrix(dst, {source.cols, source.rows}, CV_8UC1)) return;
    const auto output = plane_of<uint8_t>(dst);
    // Clearing first gives an empty histogram a result of zeros, and covers an odd last row or
    // column, which the loops over 2 x 2 blocks leave out.
    fill_plane(output, 0);
    if (foreground.empty() || background.empty()) return;

    for (int y = 0; y + 1 < output.height; y += 2) {
      const uint8_t *upper = source.ptr(y), *lower = source.ptr(y + 1);
      for (int x = 0; x + 1 < output.width; x += 2) {
        int64_t fore = 0, back = 0;
        for (const int bin :
             {bin_at(upper, x), bin_at(upper, x + 1), bin_at(lower, x), bin_at(lower, x + 1)}) {
          fore += foreground.ptr<int32_t>()[bin];
          back += background.ptr<int32_t>()[bin];
        }
        // The foreground's share of the block: 300 against 100 gives 255 * 300 / 400 = 191. The
        // floor of 1 makes a block whose colours are in neither histogram 0 instead of dividing by
        // zero.
        const auto value = static_cast<uint8_t>(255 * fore / std::max<int64_t>(fore + back, 1));
        fill_plane(output.crop({x, y, x + 2, y + 2}), value);
      }
    }
  });
}

void calcKernelWeights(int halfHeight, int halfWidth, Mat& weights) {
  reporting_exceptions(kWeightsSite, [&] {
    // Twice a half size is even, so the centre of the profile lies between pixels. The doubling is
    // done in 64 bits and then saturates.
    const Size size(saturate<int>(2 * int64_t{halfWidth}), saturate<int>(2 * int64_t{halfHeight}));
    if (!create_matrix(weights, size, CV_32SC1)) return;
    const auto output = plane_of<int32_t>(weights);
    for (int y = 0; y < output.height; ++y) {
      for (int x = 0; x < output.width; ++x) output.row(y)[x] = kernel_weight(size, x, y);
    }
  });
}

void calcKernelHistogram(const Mat& image, const Rect& rc, Mat& hist, InArr weights, bool smooth) {
  check(rc.width == rc.height && rc.width % 2 == 0, "rc.width == rc.height && is_even(rc.width)",
        kKernelSite);
  reporting_exceptions(kKernelSite, [&] {
    // NOLINTNEXTLINE(performance-unnecessary-copy-initialization): hist may be the same object
    const Mat source = image;
    const Mat weight_matrix = weights.getMat();
    int32_t* bins = create_histogram(hist);
    if (!bins) return;
    const Rect inside = clipped_to(source, rc);
    // The histogram was zeroed on creation, so the caller gets one with no weight in it.
    if (inside.empty()) {
      log_print(LOG_WARN, "CHIST", "Patch for histogram is totally out of image");
      return;
    }

    const auto given = plane_of<const int32_t>(weight_matrix);
    const auto weight_at = [&](int x, int y) {
      if (given.empty()) return kernel_weight(rc.size(), x, y);
      // Given weights smaller than the patch count as 0 beyond their edge.
      return x < given.width && y < given.height ? given.row(y)[x] : 0;
    };
    // The profile of a patch of 272 x 272 pixels already adds up to more than 2^31.
    std::array<int64_t, kBins> sums{};
    for (int y = inside.y; y < inside.br().y; ++y) {
      for (int x = inside.x; x < inside.br().x; ++x) {
        // Weights are placed by the corner of the whole patch, not of its clipped part: with rc.x
        // at -3, image column 0 takes weight column 3.
        sums[bin_at(source.ptr(y), x)] += weight_at(x - rc.x, y - rc.y);
      }
    }
    if (smooth) smoothHistBins(sums.data());
    normalizeHistBins(sums.data(), kBins);
    // Only after scaling are the sums sure to fit the 32-bit bins.
    std::copy(sums.begin(), sums.end(), bins);
  });
}

}  // namespace ivx
