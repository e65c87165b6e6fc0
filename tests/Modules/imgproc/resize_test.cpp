/*
 * Checks the general resize and two fixed-point resizers against scalar formulas written here.
 * expect_linear models the general linear path with 11-bit weights, and fixed_formula models the
 * other two with a variable number of fraction bits. Both blend along a row first and then between
 * rows, and cut off fractions at set points, so the results must match exactly. Further tests show
 * which method a request ends up with, and which requests are refused.
 */
#include "kpr/imgproc/resize.h"

#include <cmath>

#include <gtest/gtest.h>

#include "kpr/imgproc/resize_fixed.h"
#include "support/failing_threads.h"
#include "support/host.h"
#include "support/matrices.h"

namespace velmora::test {
namespace {

struct Sizes {
  cv::Size from;
  cv::Size to;
};
const Sizes kSizes[] = {{{4, 3}, {8, 7}}, {{60, 41}, {50, 34}}, {{37, 50}, {9, 11}},
                        {{1, 5}, {6, 3}}, {{7, 1}, {3, 4}},     {{9, 9}, {1, 1}}};

template <class T>
void expect_linear(int channels, int low, int high) {
  Random random;
  for (const Sizes& sizes : kSizes) {
    const cv::Mat src = random_matrix<T>(sizes.from, random, channels, low, high);
    cv::Mat dst;
    ivx::resize(src, dst, sizes.to);
    ASSERT_EQ(dst.size(), sizes.to);

    const auto blend = [](int index, int from, int to, auto sample) {
      // Positions start at the top left without a half-pixel shift: from 4 to 8 columns, index 3
      // lies at 1.5 and blends columns 1 and 2 equally. Dividing twice instead of using from / to
      // matters, as the two can differ in the last bit.
      const double at = std::min(index * (1 / (1.0 * to / from)), from - 1.0);
      const int first = static_cast<int>(at);
      // The weight is kept in 64 bits because an int sample times 2048 needs more than 32. The
      // shift then rounds negative values down.
      const int64_t weight = std::lround((at - first) * 2048);
      return (sample(first) * (2048 - weight) + sample(std::min(first + 1, from - 1)) * weight) >>
             11;
    };
    EXPECT_TRUE(follows(plane_of<T>(dst), [&](int i, int y) {
      return blend(y, src.rows, dst.rows, [&](int row) {
        return blend(i / channels, src.cols, dst.cols,
                     [&](int column) { return src.ptr<T>(row, column)[i % channels]; });
      });
    }));
  }
}

TEST(MatrixResize, BlendsFromTheTopLeftAndFloors) {
  Reports reports;
  for (int channels = 1; channels <= 4; ++channels) expect_linear<uint8_t>(channels, 0, 255);
  EXPECT_TRUE(reports.take().empty());

  // Other depths are reported, and served all the same.
  expect_linear<int16_t>(1, INT16_MIN, INT16_MAX);
  expect_linear<uint16_t>(3, 0, UINT16_MAX);
  for (int channels = 1; channels <= 3; ++channels) expect_linear<int>(channels, INT_MIN, INT_MAX);
  EXPECT_EQ(reports.take().at(0).text, "_src.depth() == TYPE_8U");
}

TEST(MatrixResize, ChoosesItsPathByInterpolationAndScale) {
  const cv::Mat src = (cv::Mat_<uint8_t>(2, 5) << 0, 40, 80, 120, 200, 20, 60, 100, 140, 220);
  const auto first_row = [&](cv::Size size, double factor, int interpolation) {
    cv::Mat dst;
    ivx::resize(src, dst, size, factor, factor, interpolation);
    return std::vector<int>(dst.ptr(0), dst.ptr(0) + dst.cols);
  };
  // At an unchanged size the pixels are copied, even with a method that is refused for other sizes
  // below.
  EXPECT_EQ(first_row({5, 2}, 0, 2), (std::vector{0, 40, 80, 120, 200}));
  // Halving takes the mean of 2x2 blocks: (0 + 40 + 20 + 60) / 4 = 30. The odd last column has
  // just two pixels, 200 and 220, which give 210.
  EXPECT_EQ(first_row({}, 0.5, ivx::INTER_LINEAR), (std::vector{30, 110, 210}));
  EXPECT_EQ(first_row({1, 1}, 0, ivx::INTER_AREA), (std::vector{98}));
  // Widening by area falls back to the linear blend. Its last position, 4.5, is held at column 4,
  // so 200 appears twice.
  EXPECT_EQ(first_row({10, 1}, 0, ivx::INTER_AREA),
            (std::vector{0, 20, 40, 60, 80, 100, 120, 160, 200, 200}));
  // The columns 0, 1.67 and 3.33 are cut to 0, 1 and 3.
  EXPECT_EQ(first_row({3, 3}, 0, ivx::INTER_NEAREST), (std::vector{0, 40, 120}));

  const FailingThreads threads;
  first_row({300, 300}, 0, ivx::INTER_LINEAR);
  // Enlarging to 300 by 300 made no attempt to start a thread.
  EXPECT_EQ(threads.attempts(), 0);
}

TEST(MatrixResize, ReportsWhatItCannotDo) {
  Reports reports;
  const cv::Mat src(4, 4, CV_8UC1, 1);
  cv::Mat dst(3, 3, CV_8UC1, 7);
  ivx::resize(src, dst, {3, 3}, 0, 0, 2);
  EXPECT_EQ(reports.take_one().code, -996);
  ivx::resize(cv::Mat(), dst, {3, 3});
  EXPECT_EQ(reports.take_one().text, "ssize.area() > 0");
  // A tenth of 4 rounds to a side of zero.
  ivx::resize(src, dst, {}, 0.1, 0.1);
  EXPECT_EQ(reports.take_one().text, "dsize.area()");
  // The three refused requests have left the sevens alone.
  EXPECT_EQ(cv::countNonZero(dst != 7), 0);

  ivx::resize(cv::Mat(4, 4, CV_8UC(5)), dst, {3, 1});
  EXPECT_EQ(reports.take_one().text, "func != 0");
}

// The formula of the fixed-point resizers, whose blended rows keep row_bits fraction bits.
auto fixed_formula(const TestPlane<uint8_t>& src, cv::Size to, int bits, int row_bits) {
  // The returned function copies its numbers but refers to src, which must outlive it.
  return [=, &src](int x, int y) {
    const int64_t one = 1 << bits;
    const auto blend = [&](int index, int from, int count, auto sample) {
      // The step is rounded to the nearest fixed-point value: from 4 to 8 columns with 8 bits it
      // is (1024 + 4) / 8 = 128, half a pixel.
      int64_t at = index * ((from * one + count / 2) / count);
      // A position on or past the last pixel falls back to the one before it with no fraction.
      // From 4 to 8 columns, outputs 6 and 7 both show column 2, not 3. For a side of one the
      // index stays 0.
      if (at >= (from - 1) * one) at = std::max(from - 2, 0) * one;
      return sample(at / one) * (one - at % one) + sample(at / one + 1) * (at % one);
    };
    const auto across = [&](int row) {
      return blend(x, src.width(), to.width,
                   [&](int column) { return src.clamped(column, row); }) >>
             (bits - row_bits);
    };
    // Dropping bits - row_bits after the row blend leaves row_bits, so the last shift removes the
    // column's bits as well: 16 in total for (8, 8) and 14 + 22 for (18, 4).
    return blend(y, src.height(), to.height, across) >> (bits + row_bits);
  };
}

TEST(FixedResize, FollowsItsFormulaDownToSidesOfOne) {
  Random random;
  for (const auto& [from, to] : kSizes) {
    const TestPlane<uint8_t> src(from.width, from.height, 3);
    fill_random(src.plane(), random);
    const TestPlane<uint8_t> coarse(to.width, to.height, 2), fine(to.width, to.height, 2);

    std::vector<uint16_t> words(4 * to.width);
    EXPECT_EQ(ivx::pkfResizeSingleComponentBilinear(words.data(), 0, src.data(), from.width,
                                                    from.height, src.pitch(), coarse.data(),
                                                    to.width, to.height, coarse.pitch()),
              1);
    EXPECT_TRUE(follows(coarse.plane(), fixed_formula(src, to, 8, 8)));

    std::vector<uint32_t> long_words(4 * to.width);
    // The bottom half is made first, with fresh scratch contents for each call, so neither half
    // may depend on the other. The ends 99 and -1 lie outside the image and must be cut to it.
    for (const cv::Range& rows : {cv::Range(to.height / 2, 99), cv::Range(-1, to.height / 2)}) {
      EXPECT_EQ(ivx::pkfResizeSingleComponentBilinear2_Range(
                    rows, long_words.data(), 0, src.data(), from.width, from.height, src.pitch(),
                    fine.data(), to.width, to.height, fine.pitch()),
                1);
    }
    EXPECT_TRUE(follows(fine.plane(), fixed_formula(src, to, 18, 4)));
    EXPECT_TRUE(coarse.padding_intact() && fine.padding_intact());
  }
  uint16_t scratch[4];
  uint8_t pixel = 0;
  // A target width of zero gives 0 instead of 1.
  EXPECT_EQ(ivx::pkfResizeSingleComponentBilinear(scratch, 0, &pixel, 1, 1, 1, &pixel, 0, 1, 1), 0);
}

}  // namespace
}  // namespace velmora::test
