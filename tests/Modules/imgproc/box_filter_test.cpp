/*
 * Compares boxFilter3x3 with sums taken pixel by pixel. expect_box runs over sizes, borders and
 * both settings of normalize, and finish turns each exact sum into the expected value for the
 * depths under test. The last two tests pin down filtering in place and a refused depth.
 */
#include "kpr/imgproc/box_filter.h"

#include <gtest/gtest.h>

#include "support/host.h"
#include "support/matrices.h"

namespace velmora::test {
namespace {

// finish(sum, normalize) is what a window's exact sum becomes.
template <class S, class D, class Finish>
void expect_box(int low, int high, Finish finish) {
  Random random;
  for (const cv::Size& size : {cv::Size(1, 1), {5, 1}, {1, 4}, {35, 4}}) {
    for (const int border : {0, 1, 2, 3, 4, 5, 20}) {
      for (const bool normalize : {false, true}) {
        const int channels = random.between(1, 3);
        const cv::Mat src = random_matrix<S>(size, random, channels, low, high);
        cv::Mat dst;
        ivx::boxFilter3x3(src, dst, cv::traits::Depth<D>::value, normalize, border);
        ASSERT_EQ(dst.size(), size);
        EXPECT_TRUE(follows(plane_of<D>(dst), [&](int i, int y) {
          int64_t sum = 0;
          for (int k = 0; k < 9; ++k) {
            const int row = border_index(y + k / 3 - 1, src.rows, border);
            // i counts single channel values: with three channels, 7 is channel 1 of pixel 2. A
            // negative index means a pixel that adds nothing.
            const int column = border_index(i / channels + k % 3 - 1, src.cols, border);
            if (row >= 0 && column >= 0) sum += int64_t(src.ptr<S>(row, column)[i % channels]);
          }
          // Sums wrap instead of saturating: without normalize, nine times 255 is 2295, which
          // becomes 247 in a byte.
          return static_cast<D>(finish(sum, normalize));
        }));
      }
    }
  }
}

TEST(BoxFilter3x3, SumsAndAveragesUnderEveryBorder) {
  const auto whole = [](int64_t sum, bool mean) { return int32_t(sum) / (mean ? 9 : 1); };
  expect_box<uint8_t, uint8_t>(0, 255, whole);
  expect_box<uint8_t, int16_t>(0, 255, whole);
  expect_box<int, int>(INT_MIN, INT_MAX, whole);
  expect_box<float, float>(-999, 999,
                           [](float sum, bool mean) { return sum * (mean ? 0.11111111f : 1); });
}

TEST(BoxFilter3x3, InPlaceTakesTheRowAboveFiltered) {
  cv::Mat column = (cv::Mat_<int>(3, 1) << 9, 0, 0);
  // The matrix is one pixel wide, so each row counts three times. Row 1 sees 3 above it instead of
  // the original 9: 3 * 3 / 9 is 1, where a separate output would hold 3.
  ivx::boxFilter3x3(column, column, CV_32S);
  EXPECT_TRUE(same_matrix(column, (cv::Mat_<int>(3, 1) << 3, 1, 0)));
}

TEST(BoxFilter3x3, RefusesOtherDepths) {
  Reports reports;
  cv::Mat image(2, 2, CV_8UC1);
  ivx::boxFilter3x3(image, image, CV_32S);
  EXPECT_EQ(reports.take_one().text, "func != 0");
  EXPECT_EQ(image.type(), CV_32SC1);
}

}  // namespace
}  // namespace velmora::test
