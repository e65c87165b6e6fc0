/*
 * Warps a grey image by an affine or a perspective matrix. The shared warp template checks the
 * arguments, creates the destination and separates it from the source; warpAffine and
 * warpPerspective then turn the matrix into a map from destination to source and start an invoker.
 * For each destination pixel the invoker works out a source position and samples there, or leaves
 * positions off the image to Outside, which applies the border mode.
 */
#include "kpr/imgproc/warp.h"

#include <cmath>
#include <functional>

#include "Modules/imgproc/src/stripes.h"
#include "kpr/core/matrix.h"
#include "kpr/imgproc/fixed_affine.h"
#include "platform/arithmetic.h"

using namespace velmora;

namespace ivx {
namespace {

constexpr Site kAffineSite{
    "void ivx::warpAffine(ivx::InArr, ivx::OutArr, ivx::InArr, ivx::Size, int, int, const Scalar&)",
    "src/Modules/imgproc/src/imgwarp", 1};
constexpr Site kPerspectiveSite{
    "void ivx::warpPerspective(const ivx::Mat&, ivx::Mat&, const ivx::Mat&, ivx::Size, int, int, "
    "const Scalar&)",
    kAffineSite.file, 1};

// Picks the interpolation out of flags, whose higher bits carry options such as WARP_INVERSE_MAP.
constexpr int kInterpolationMask = 7;
constexpr int kPerspectiveBits = 11;

// Serves the pixels whose position lies outside the source.
class Outside {
 public:
  // The constant loses its fraction and keeps its low 8 bits, so 300 becomes 44. Negative values
  // and NaN become 0, and the cap at UINT32_MAX keeps the conversion to an integer defined.
  Outside(Plane<const uint8_t> source, int mode, double value)
      : source_(source),
        mode_(mode & ~BORDER_ISOLATED),
        value_(value > 0 ? static_cast<uint32_t>(std::min<double>(value, UINT32_MAX)) & 255 : 0) {}

  // A sample of the source is raised to `least`; the constant is not.
  void write(int64_t x, int64_t y, uint8_t least, uint8_t& pixel) const {
    // BORDER_TRANSPARENT matches neither branch, so the pixel keeps its old value.
    if (mode_ == BORDER_CONSTANT) {
      pixel = value_;
    } else if (is_extrapolating_border(mode_) && !source_.empty()) {
      pixel = std::max(source_.row(index(y, source_.height))[index(x, source_.width)], least);
    }
  }

 private:
  // OpenCV folds a position back one length at a time, so whole periods are taken off first.
  int index(int64_t position, int length) const {
    // A length of 1 must be caught here: under BORDER_REFLECT_101 its period would be 0, and the
    // remainder below would divide by zero.
    if (mode_ == BORDER_REPLICATE || length == 1) {
      return std::clamp<int64_t>(position, 0, length - 1);
    }
    const int64_t period = 2 * int64_t{mode_ == BORDER_REFLECT_101 ? length - 1 : length};
    // The remainder keeps its sign: position -7 at length 4 under BORDER_REFLECT_101 has period 6
    // and becomes -1, which mirrors to 1.
    return border_index(static_cast<int>(position % period), length, mode_);
  }

  Plane<const uint8_t> source_;
  int mode_;
  uint8_t value_;
};

bool are_grey(const Mat& src, const Mat& dst) { return is_grey(src) && dst.type() == CV_8UC1; }

// For a position inside the source.
int interpolate(Plane<const uint8_t> source, float x, float y) {
  const int left = static_cast<int>(x), top = static_cast<int>(y);
  const int right = std::min(left + 1, source.width - 1);
  const auto blend = [](int a, int b, float fraction) {
    // The shift rounds down for either sign: halfway from 100 to 103 gives 100 + 1, and halfway
    // from 103 to 100 gives 103 - 2, so both are 101.
    return a + (((b - a) * round_to_int(fraction * (1 << kPerspectiveBits))) >> kPerspectiveBits);
  };
  const auto across = [&](const uint8_t* row) { return blend(row[left], row[right], x - left); };
  return blend(across(source.row(top)), across(source.clamped_row(top + 1)), y - top);
}

// Scaling by 2 and shifting by 10 inverts to 0.5 and -5, so destination column 30 comes from
// source column 10. A matrix with determinant 0 gives all zeros, which sends every pixel to source
// position (0, 0).
cv::Matx23f inverse_of(const cv::Matx23f& m) {
  const float determinant = m(0, 0) * m(1, 1) - m(0, 1) * m(1, 0);
  const double scale = determinant != 0 ? 1.0 / determinant : 0;
  const auto scaled = [&](float value) { return static_cast<float>(value * scale); };
  const float a11 = scaled(m(1, 1)), a12 = scaled(-m(0, 1));
  const float a21 = scaled(-m(1, 0)), a22 = scaled(m(0, 0));
  return {a11, a12, -a11 * m(0, 2) - a12 * m(1, 2), a21, a22, -a21 * m(0, 2) - a22 * m(1, 2)};
}

// Compares whole allocations, not just the views, so two separate regions of one image count as
// overlapping and cost a copy. std::less gives an order even for pointers into unrelated buffers,
// which a plain < does not promise.
bool overlap(const Mat& a, const Mat& b) {
  return std::less{}(a.datastart, b.dataend) && std::less{}(b.datastart, a.dataend);
}

// Checks the arguments and creates the destination; then calls run(source, destination, matrix),
// with a source that shares no pixels with the destination.
template <int kRows, class Run>
void warp(InArr src, OutArr dst, InArr M0, Size dsize, int border_mode, const Site& site, Run run) {
  reporting_exceptions(site, [&] {
    Mat source = src.getMat();
    const Mat given = M0.getMat();
    check(source.type() == CV_8UC1 && source.cols > 0 && source.rows > 0,
          "src.type() == TYPE_8UC1 && src.cols > 0 && src.rows > 0", site);
    const bool has_matrix = check(
        (given.type() == CV_32F || given.type() == CV_64F) && given.rows == kRows &&
            given.cols == 3,
        kRows == 2
            ? "(M0.type() == TYPE_32F || M0.type() == TYPE_64F) && M0.rows == 2 && M0.cols == 3"
            : "(M0.type() == TYPE_32F || M0.type() == TYPE_64F) && M0.rows == 3 && M0.cols == 3",
        site);
    if (!is_extrapolating_border(border_mode) &&
        (border_mode & ~BORDER_ISOLATED) != BORDER_TRANSPARENT) {
      report(StsBadArg, "Unknown/unsupported border type", site);
    }

    if (dsize.width == 0 || dsize.height == 0) dsize = {source.cols, source.rows};
    // The destination is created even when the matrix has been refused.
    if (!create_output(dst, dsize, source.type()) || !has_matrix) return;
    Mat destination = dst.getMat();
    // The destination's buffer is known only after create_output, so this test cannot come sooner.
    // Without the copy, rows already written would be read again as source.
    if (overlap(source, destination)) {
      Mat copy;
      if (!create_matrix(copy, source.size(), source.type())) return;
      copy_plane(plane_of<uint8_t>(source), plane_of<uint8_t>(copy));
      source = copy;
    }

    cv::Matx<float, kRows, 3> matrix;
    given.convertTo(matrix, CV_32F);
    run(source, destination, matrix);
  });
}

}  // namespace

void warpAffineInvoker::operator()(const Range& range) const {
  const bool linear = interpolation_ == INTER_LINEAR;
  if (!are_grey(src_, dst_) || !(linear || interpolation_ == INTER_NEAREST)) return;
  const auto source = plane_of<const uint8_t>(src_);
  const auto destination = plane_of<uint8_t>(dst_);
  const Outside outside(source, border_mode_, (*border_value_)[0]);

  for (int y = range.start; y < range.end; ++y) {
    uint8_t* row = destination.row(y);
    // Starting afresh at column 0 of each row makes the result independent of how the rows are
    // split into ranges.
    AffineCursor cursor = AffineCursor::at(m_.data(), 0, y);
    for (int x = 0; x < destination.width; ++x, cursor.advance()) {
      if (!cursor.inside(source.width, source.height)) {
        outside.write(cursor.column(), cursor.row(), 0, row[x]);
      } else {
        row[x] = linear ? cursor.interpolate(source) : source.row(cursor.row())[cursor.column()];
      }
    }
  }
}

void warpPerspectiveInvoker::operator()(const Range& range) const {
  if (!are_grey(src_, dst_)) return;
  const bool linear = (interpolation_ & kInterpolationMask) != INTER_NEAREST;
  const auto source = plane_of<const uint8_t>(src_);
  const auto destination = plane_of<uint8_t>(dst_);
  const Outside outside(source, border_mode_, (*border_value_)[0]);
  const auto pixel_of = [&](float position) {
    // Dividing by a w of 0 gives infinity or NaN; -1 sends such a pixel to outside.
    if (!std::isfinite(position)) return -1;
    // Truncating without floor would turn -0.4 into 0 and count it as inside.
    return linear ? truncate_to_int(std::floor(position)) : round_to_int(position);
  };

  for (int y = range.start; y < range.end; ++y) {
    uint8_t* row = destination.row(y);
    // These are the homogeneous source coordinates for column 0; moving one column right adds the
    // matrix's first column, which saves the multiplications.
    float u = m_[1] * y + m_[2], v = m_[4] * y + m_[5], w = m_[7] * y + m_[8];
    for (int x = 0; x < destination.width; ++x, u += m_[0], v += m_[3], w += m_[6]) {
      const float source_x = u / w, source_y = v / w;
      const int left = pixel_of(source_x), top = pixel_of(source_y);
      if (left < 0 || left >= source.width || top < 0 || top >= source.height) {
        outside.write(left, top, 1, row[x]);
      } else {
        // A source sample of 0 is stored as 1, as it is in outside through its `least` argument.
        row[x] = std::max<int>(
            linear ? interpolate(source, source_x, source_y) : source.row(top)[left], 1);
      }
    }
  }
}

void warpAffine(InArr src, OutArr dst, InArr M0, Size dsize, int flags, int borderMode,
                const Scalar& borderValue) {
  const int asked = flags & kInterpolationMask;
  const int interpolation = asked == INTER_AREA ? INTER_LINEAR : asked;
  const auto run = [&](const Mat& source, Mat& destination, const cv::Matx23f& matrix) {
    // The invoker needs the map from destination to source, and WARP_INVERSE_MAP says that the
    // matrix already is one.
    const cv::Matx23f to_source = flags & WARP_INVERSE_MAP ? matrix : inverse_of(matrix);
    const warpAffineInvoker rows(source, destination, to_source.val, interpolation, borderMode,
                                 borderValue);
    ivx::parallel_for_(Range(0, destination.rows), rows, /*nstripes=*/1);
  };
  warp<2>(src, dst, M0, dsize, borderMode, kAffineSite, run);
}

void warpPerspective(const Mat& src, Mat& dst, const Mat& M0, Size dsize, int flags, int borderMode,
                     const Scalar& borderValue) {
  const auto run = [&](const Mat& source, Mat& destination, const cv::Matx33f& matrix) {
    cv::Matx33f to_source;
    // A singular matrix comes back as zeros; every position is then 0 / 0, and every pixel goes to
    // outside.
    cv::invert(matrix, to_source, cv::DECOMP_LU);
    const warpPerspectiveInvoker rows(source, destination, to_source.val, flags, borderMode,
                                      borderValue);
    run_over_rows(rows, destination);
  };
  warp<3>(src, dst, M0, dsize, borderMode, kPerspectiveSite, run);
}

}  // namespace ivx
