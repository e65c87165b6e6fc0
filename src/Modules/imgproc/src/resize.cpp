/*
 * Resizes an image by copying, area filtering, bilinear blending or nearest-pixel lookup. resize
 * settles the output size and the two factors, copies when the size stays the same, and otherwise
 * lets resample choose the method. The bilinear and nearest routes share samples_of, which maps a
 * destination index to source pixels, and both work on ranges of destination rows. Each range
 * reads the source and the shared column tables and writes only its own rows.
 */
#include "kpr/imgproc/resize.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include <opencv2/imgproc.hpp>

#include "Modules/imgproc/src/stripes.h"
#include "kpr/core/matrix.h"
#include "platform/arithmetic.h"

using namespace velmora;

namespace ivx {
namespace {

constexpr Site kSite{"void ivx::resize(ivx::InArr, ivx::OutArr, ivx::Size, double, double, int)",
                     "src/Modules/imgproc/src/resize", 1};
constexpr Site kInvokerSite{
    "virtual void ivx::resizeLinearInvoker::operator()(const ivx::Range&) const", kSite.file, 1};

// A weight of 1 is stored as 2048, which fits a short. samples_of and the kernels must agree on
// this number of bits, or the blend comes out at the wrong scale.
constexpr int kWeightBits = 11;

using RowKernel = void (*)(const uchar*, const uchar*, uchar*, int, size_t, const int*, const int*,
                           const short*, short);

template <class T, int kChannels>
constexpr RowKernel kKernel = ReiszeLinearOp<T, kChannels, short, kWeightBits>::run;

// Null stands for a type without a kernel; resizeLinearInvoker tests for it before it touches a
// row.
RowKernel kernel_for(int type) {
  switch (type) {
    case CV_8UC1: return kKernel<uchar, 1>;
    case CV_8UC2: return kKernel<uchar, 2>;
    case CV_8UC3: return kKernel<uchar, 3>;
    case CV_8UC4: return kKernel<uchar, 4>;
    case CV_16SC1: return kKernel<short, 1>;
    case CV_16UC3: return kKernel<uint16_t, 3>;
    case CV_32SC1: return kKernel<int, 1>;
    case CV_32SC2: return kKernel<int, 2>;
    case CV_32SC3: return kKernel<int, 3>;
    default: return nullptr;
  }
}

// The two source pixels around a destination pixel, and the second one's weight.
struct Samples {
  int first;
  int second;
  short weight;
};

// Index 0 maps to position 0, with no half-pixel shift. Index 3 at scale 1.5 gives position 4.5:
// pixels 4 and 5, weight 1024. Positions past the end stop at the last pixel, where first and
// second coincide and the weight is 0, so neither index leaves the image.
Samples samples_of(int index, double scale, int length) {
  const double position = std::min(index * scale, length - 1.0);
  const int first = static_cast<int>(position);
  return {first, std::min(first + 1, length - 1),
          static_cast<short>(round_to_int((position - first) * (1 << kWeightBits)))};
}

void resize_linear(const Mat& src, Mat& dst, double scale_x, double scale_y) {
  const auto offsets = make_scratch<int>(2 * int64_t{dst.cols});
  if (!offsets) return;
  const auto alpha = make_scratch<short>(dst.cols);
  if (!alpha) return;

  // One block holds both tables of byte offsets, left and then right. Every row uses the same
  // columns, so they are worked out once.
  int* left = offsets.get();
  int* right = left + dst.cols;
  const int pixel_size = static_cast<int>(src.elemSize());
  for (int x = 0; x < dst.cols; ++x) {
    const Samples samples = samples_of(x, scale_x, src.cols);
    left[x] = samples.first * pixel_size;
    right[x] = samples.second * pixel_size;
    alpha[x] = samples.weight;
  }
  run_over_rows(resizeLinearInvoker(src, dst, left, right, alpha.get(), scale_y), dst);
}

// Ours, because OpenCV's would run on its own thread pool.
class NearestRows : public ParallelLoopBody {
 public:
  NearestRows(const Mat& src, Mat& dst, double scale_x, double scale_y)
      : src_(src), dst_(dst), scale_x_(scale_x), scale_y_(scale_y) {}

  void operator()(const Range& range) const override {
    const size_t size = src_.elemSize();
    for (int y = range.start; y < range.end; ++y) {
      // Only the first sample counts, so a position is cut down and not rounded: 4.5 and 4.9 both
      // read pixel 4.
      const uchar* from = src_.ptr(samples_of(y, scale_y_, src_.rows).first);
      for (int x = 0; x < dst_.cols; ++x) {
        std::memcpy(dst_.ptr(y, x), from + samples_of(x, scale_x_, src_.cols).first * size, size);
      }
    }
  }

 private:
  const Mat& src_;
  Mat& dst_;
  double scale_x_;
  double scale_y_;
};

void resize_area(const Mat& src, Mat& dst, double fx, double fy) {
  // OpenCV derives the size from the factors too, but rounds a half to even where we round it up.
  const auto nudged = [](double factor, int from, int to) {
    // For 5 pixels at 0.5, cvRound(2.5) gives 2 while dst has 3; the nudged factor lands just
    // above 2.5 and gives 3. With a different size, cv::resize would allocate a new buffer and
    // leave the prepared one unwritten.
    return cvRound(from * factor) == to ? factor : factor * (1 + 1e-12);
  };
  cv::resize(src, dst, Size(), nudged(fx, src.cols, dst.cols), nudged(fy, src.rows, dst.rows),
             cv::INTER_AREA);
}

void resample(const Mat& src, Mat& dst, double fx, double fy, int interpolation) {
  const double scale_x = 1 / fx, scale_y = 1 / fy;
  // At exactly half size the linear route would hit even positions with weight 0 and skip the
  // pixels between them, where the area filter averages them in. INTER_AREA needs both directions
  // to shrink; otherwise it uses the linear kernels.
  const bool halves = std::abs(scale_x - 2) < DBL_EPSILON && std::abs(scale_y - 2) < DBL_EPSILON;
  const bool shrinks = scale_x >= 1 && scale_y >= 1;
  if ((interpolation == INTER_LINEAR && halves) || (interpolation == INTER_AREA && shrinks)) {
    resize_area(src, dst, fx, fy);
  } else if (interpolation == INTER_LINEAR || interpolation == INTER_AREA) {
    resize_linear(src, dst, scale_x, scale_y);
  } else if (interpolation == INTER_NEAREST) {
    run_over_rows(NearestRows(src, dst, scale_x, scale_y), dst);
  } else {
    report(StsBadArg, "Unknown interpolation method", kSite);
  }
}

}  // namespace

void resizeLinearInvoker::operator()(const Range& range) const {
  const RowKernel kernel = kernel_for(src_.type());
  if (!check(kernel != nullptr, "func != 0", kInvokerSite)) return;
  for (int y = range.start; y < range.end; ++y) {
    const Samples rows = samples_of(y, scale_y_, src_.rows);
    kernel(src_.ptr(rows.first), src_.ptr(rows.second), dst_.ptr(y), dst_.cols, dst_.step[0], left_,
           right_, alpha_, rows.weight);
  }
}

void resize(InArr src, OutArr dst, Size dsize, double fx, double fy, int interpolation) {
  reporting_exceptions(kSite, [&] {
    const Mat source = src.getMat();
    check(source.depth() == CV_8U, "_src.depth() == TYPE_8U", kSite);
    if (!check(source.cols > 0 && source.rows > 0, "ssize.area() > 0", kSite)) return;

    // A full dsize overrides the factors passed in: 400 columns to 100 makes fx 0.25. If either
    // side is 0, the factors decide and dsize follows from them.
    if (dsize.width != 0 && dsize.height != 0) {
      fx = static_cast<double>(dsize.width) / source.cols;
      fy = static_cast<double>(dsize.height) / source.rows;
    } else {
      check(fx > 0 && fy > 0, "dsize.area() || (inv_scale_x > 0 && inv_scale_y > 0)", kSite);
      dsize = {round_to_int(source.cols * fx), round_to_int(source.rows * fy)};
      if (!check(!dsize.empty(), "dsize.area()", kSite)) return;
    }
    if (!create_output(dst, dsize, source.type())) return;

    Mat destination = dst.getMat();
    if (!check(destination.size() == dsize, "dst.size() == dsize", kSite)) return;
    // The interpolation value is not looked at on this path.
    if (dsize == source.size()) {
      copy_plane(plane_of<uint8_t>(source), plane_of<uint8_t>(destination));
    } else {
      resample(source, destination, fx, fy, interpolation);
    }
  });
}

}  // namespace ivx
