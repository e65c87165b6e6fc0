/*
 * Sums or averages the 3 x 3 neighbourhood of each sample, channel by channel, for four pairs of
 * depths. The work is split in two: three source rows are added into a line of column sums, and
 * three neighbours on that line then give each result. The border rule names the rows and columns
 * outside the image, and zeros stand in where it names none.
 */
#include "kpr/imgproc/box_filter.h"

#include <cstdint>
#include <type_traits>

#include "kpr/core/matrix.h"

using namespace velmora;

namespace ivx {
namespace {

constexpr Site kSite{"void ivx::boxFilter3x3(const ivx::Mat&, ivx::Mat&, int, bool, int)",
                     "src/Modules/imgproc/src/smooth", 98};

// Adds 32-bit integers as unsigned ones, because signed overflow is undefined; too large a sum
// wraps.
template <class T>
T sum_of(T a, T b, T c) {
  using Wrapping = std::conditional_t<std::is_same_v<T, int32_t>, uint32_t, T>;
  return static_cast<T>(Wrapping(a) + Wrapping(b) + Wrapping(c));
}

template <class T>
T ninth_of(T sum) {
  return std::is_floating_point_v<T> ? sum * T(1.0f / 9) : sum / 9;
}

// From samples S to samples D, through sums T.
template <class S, class D, class T>
void boxFilter3x3_(const Mat& src, Mat& dst, bool normalize, int borderType) {
  const int channels = src.channels();
  const int width = src.cols * channels;
  const vector<S> zeros(width);
  const auto row_at = [&](int y) {
    const int index = border_index(y, src.rows, borderType);
    return index < 0 ? zeros.data() : src.ptr<S>(index);
  };

  // One spare pixel at each end holds the columns outside the image. They start as zeros, and stay
  // so where the border rule gives no index.
  vector<T> line(width + 2 * channels);
  T* sums = &line[channels];
  for (int y = 0; y < src.rows; ++y) {
    const S *above = row_at(y - 1), *row = row_at(y), *below = row_at(y + 1);
    for (int x = 0; x < width; ++x) sums[x] = sum_of<T>(above[x], row[x], below[x]);
    for (const int margin : {-1, src.cols}) {
      const int index = border_index(margin, src.cols, borderType);
      if (index >= 0) std::copy_n(sums + index * channels, channels, sums + margin * channels);
    }

    D* __restrict out = dst.ptr<D>(y);
    for (int x = 0; x < width; ++x) {
      const T sum = sum_of(sums[x - channels], sums[x], sums[x + channels]);
      out[x] = static_cast<D>(normalize ? ninth_of(sum) : sum);
    }
  }
}

using BoxFilter = void (*)(const Mat&, Mat&, bool, int);

// The third type holds the sums: nine samples of 255 make 2295, which fits 16 bits but not 8.
BoxFilter filter_for(int from, int to) {
  if (from == CV_8U && to == CV_16S) return boxFilter3x3_<uint8_t, int16_t, int16_t>;
  if (from == CV_8U && to == CV_8U) return boxFilter3x3_<uint8_t, uint8_t, uint16_t>;
  if (from == CV_32S && to == CV_32S) return boxFilter3x3_<int32_t, int32_t, int32_t>;
  if (from == CV_32F && to == CV_32F) return boxFilter3x3_<float, float, float>;
  return nullptr;
}

}  // namespace

void boxFilter3x3(const Mat& src, Mat& dst, int ddepth, bool normalize, int borderType) {
  reporting_exceptions(kSite, [&] {
    const Mat source = src;  // dst may be the same object, and get new pixels
    const int type = CV_MAKETYPE(ddepth, source.channels());
    if (!create_matrix(dst, {source.cols, source.rows}, type)) return;
    const BoxFilter filter = filter_for(source.depth(), ddepth);
    // dst has been created by now, so a pair of depths without a filter is reported and leaves it
    // without a result.
    if (check(filter != nullptr, "func != 0", kSite) && !source.empty()) {
      filter(source, dst, normalize, borderType);
    }
  });
}

}  // namespace ivx
