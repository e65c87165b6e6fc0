/*
 * Computes horizontal and vertical image derivatives together and writes them interleaved, so each
 * source channel yields a dx, dy pair. Both kernel sizes work down the columns first, turning each
 * element into a smoothed sum and a slope, and then along the row, where smoothed sums are
 * differentiated into dx and slopes are smoothed into dy. The 3x3 path fetches its own rows and
 * mirrors its own margins. The 5x5 path hands its two filters to SeparableFilterEngine, which
 * supplies rows and borders.
 */
#include "kpr/imgproc/deriv.h"

#include <algorithm>
#include <cstdint>
#include <type_traits>

#include "kpr/core/matrix.h"
#include "platform/arithmetic.h"

using namespace velmora;

namespace ivx {
namespace {

constexpr char kFile[] = "src/Modules/imgproc/src/deriv";
constexpr Site kSite3x3{"void ivx::Sobel3x3(ivx::InArr, ivx::OutArr, int)", kFile, 269};
constexpr Site kSite5x5{"void ivx::Sobel5x5(ivx::InArr, ivx::OutArr, int, int)", kFile, 341};

// Empty where there is nothing to write.
Mat create_pairs(const Mat& src, OutArr dst, int depth, const Site& site) {
  // A source with more than CV_CN_MAX / 2 channels has no matrix type that could hold its pairs.
  if (!check(2 * src.channels() <= CV_CN_MAX, "2*cn <= CN_MAX", site)) return {};
  return output_matrix(dst, {src.cols, src.rows}, CV_MAKETYPE(depth, 2 * src.channels()));
}

// Floating output ignores kShift. For integers the shift rounds towards minus infinity and comes
// before saturation: with kShift 2, -5 becomes -2, while 1020 becomes 255 and then 127 in a signed
// char.
template <class Output, int kShift>
Output converted(int16_t value) {
  if constexpr (std::is_floating_point_v<Output>) {
    return value;
  } else {
    return saturate<Output, int16_t>(value >> kShift);
  }
}

template <class Source>
void filter_columns_3x3(const Source* above, const Source* row, const Source* below, int count,
                        int16_t* __restrict smoothed, int16_t* __restrict slopes) {
  for (int x = 0; x < count; ++x) {
    smoothed[x] = above[x] + 2 * row[x] + below[x];
    slopes[x] = below[x] - above[x];
  }
}

// Reads cn elements before the first and after the last, so both margins must be filled
// beforehand. Neighbours of the same channel are cn elements apart.
template <class Output, int kShift>
void filter_row_3x3(const int16_t* smoothed, const int16_t* slopes, int count, int cn,
                    Output* __restrict pairs) {
  for (int x = 0; x < count; ++x) {
    pairs[2 * x] = converted<Output, kShift>(smoothed[x + cn] - smoothed[x - cn]);
    pairs[2 * x + 1] = converted<Output, kShift>(slopes[x - cn] + 2 * slopes[x] + slopes[x + cn]);
  }
}

// The two 5-tap kernels over tap(0) .. tap(4). Both passes together stay within +-3256.
template <class Tap>
int16_t smooth_5(Tap tap) {
  return tap(0) + tap(4) + 6 * tap(2) + (static_cast<int16_t>(tap(1) + tap(3)) >> 2);
}

template <class Tap>
int16_t differentiate_5(Tap tap) {
  return tap(4) - tap(0) + (static_cast<int16_t>(tap(3) - tap(1)) >> 1);
}

}  // namespace

template <class Source, class Output, int kShift>
void Sobel3x3_(const Mat& src, OutArr dst) {
  reporting_exceptions(kSite3x3, [&] {
    const Mat source = src;  // dst may be the same object, and get new pixels
    Mat pairs = create_pairs(source, dst, cv::traits::Depth<Output>::value, kSite3x3);
    if (pairs.empty()) return;
    const int cn = source.channels();
    const int count = source.cols * cn;
    // With 5 columns of 3 channels, count is 15 and length 21. Then smoothed starts at element 3
    // and slopes at 24 of 42, which leaves each line three spare elements at both ends.
    const int length = count + 2 * cn;  // with a pixel more on either side
    const auto lines = make_scratch<int16_t>(2 * int64_t{length});
    if (!lines) return;
    int16_t *smoothed = &lines[cn], *slopes = smoothed + length;

    const auto row = [&](int y) {
      return source.ptr<Source>(border_index(y, source.rows, BORDER_REFLECT_101));
    };
    for (int y = 0; y < source.rows; ++y) {
      filter_columns_3x3(row(y - 1), row(y), row(y + 1), count, smoothed, slopes);
      // Mirroring the column results equals mirroring the pixels, because the column pass treats
      // each column on its own. With 5 columns, margin -1 copies column 1 and margin 5 copies
      // column 3.
      for (const int margin : {-1, source.cols}) {
        const int mirror = border_index(margin, source.cols, BORDER_REFLECT_101);
        std::copy_n(smoothed + mirror * cn, cn, smoothed + margin * cn);
        std::copy_n(slopes + mirror * cn, cn, slopes + margin * cn);
      }
      filter_row_3x3<Output, kShift>(smoothed, slopes, count, cn, pairs.ptr<Output>(y));
    }
  });
}

// The template is defined in this source file, so code elsewhere can link only to the variants
// instantiated here. A further depth needs a line here and a branch in Sobel3x3.
template void Sobel3x3_<uchar, signed char, 2>(const Mat&, OutArr);
template void Sobel3x3_<uchar, short, 0>(const Mat&, OutArr);
template void Sobel3x3_<uchar, float, 0>(const Mat&, OutArr);

void Sobel3x3(InArr src, OutArr dst, int ddepth) {
  reporting_exceptions(kSite3x3, [&] {
    const Mat source = src.getMat();
    // Stays null for a depth without a variant, which the check below turns into a refusal.
    void (*filter)(const Mat&, OutArr) = nullptr;
    if (ddepth == CV_8S) filter = Sobel3x3_<uchar, signed char, 2>;
    if (ddepth == CV_16S) filter = Sobel3x3_<uchar, short, 0>;
    if (ddepth == CV_32F) filter = Sobel3x3_<uchar, float, 0>;
    if (check(source.depth() == CV_8U && filter, "func != 0", kSite3x3)) filter(source, dst);
  });
}

template <class Source, class Sum>
void Sobel5x5ColumnFilter<Source, Sum>::operator()(const uchar** rows, uchar* dst, int count) {
  const uchar* const taps[] = {rows[0], rows[1], rows[2], rows[3], rows[4]};
  auto* pairs = reinterpret_cast<Sum*>(dst);
  for (int x = 0; x < count; ++x) {
    const auto tap = [&](int i) { return reinterpret_cast<const Source*>(taps[i])[x]; };
    const int16_t smoothed = smooth_5(tap), slope = differentiate_5(tap);
    pairs[2 * x] = smoothed;
    pairs[2 * x + 1] = slope;
  }
}

template <class Sum, class Output, int kShift>
void Sobel5x5RowFilter<Sum, Output, kShift>::operator()(const uchar* src, uchar* dst, int width,
                                                        int cn) {
  const auto* sums = reinterpret_cast<const Sum*>(src);
  auto* pairs = reinterpret_cast<Output*>(dst);
  // Each step reads five pairs, 2 * cn sums apart, so src must hold width + 4 pixels. Tap 0 lies
  // two columns left of the output pixel when the anchor is 2.
  for (int x = 0; x < width * cn; ++x) {
    const int16_t dx = differentiate_5([&](int i) { return sums[2 * (x + i * cn)]; });
    const int16_t dy = smooth_5([&](int i) { return sums[2 * (x + i * cn) + 1]; });
    pairs[2 * x] = converted<Output, kShift>(dx);
    pairs[2 * x + 1] = converted<Output, kShift>(dy);
  }
}

template class Sobel5x5ColumnFilter<uchar, short>;
template class Sobel5x5RowFilter<short, short, 0>;

void Sobel5x5(InArr src, OutArr dst, int ddepth, int borderType) {
  reporting_exceptions(kSite5x5, [&] {
    const Mat source = src.getMat();
    Mat pairs = create_pairs(source, dst, ddepth, kSite5x5);
    if (!check(source.depth() == CV_8U && ddepth == CV_16S,
               "!colFilter.empty() && !rowFilter.empty()", kSite5x5)) {
      return;
    }
    constexpr int kAnchor = 2;
    // The buffer has two shorts per source element because the column filter writes a smoothed sum
    // and a slope for each.
    SeparableFilterEngine engine(CV_16SC(2 * source.channels()), borderType, borderType);
    engine.setFilters(cv::makePtr<Sobel5x5ColumnFilter<uchar, short>>(),
                      cv::makePtr<Sobel5x5RowFilter<short, short, 0>>(), kAnchor, kAnchor);
    engine.apply(source, pairs);
  });
}

}  // namespace ivx
