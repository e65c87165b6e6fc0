/*
 * Compares the halving of images with OpenCV's, for the general function and for the
 * single-channel one that writes into a matrix of given size. A target size that isn't about half
 * the source is reported and still filled, whereas other borders and depths leave the pixels
 * unwritten.
 */
#include "kpr/imgproc/pyramids.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "support/matrices.h"
#include "support/reported.h"

namespace velmora::test {
namespace {

TEST(PyrDown, EqualsOpenCVs) {
  cv::setNumThreads(0);
  Random random;
  for (const cv::Size size : {cv::Size(1, 1), {2, 3}, {4, 4}, {5, 2}, {70, 21}, {131, 18}}) {
    for (const auto& [channels, border] : {std::pair{1, 4}, {2, 4}, {3, 0}, {3, 2}, {4, 3}}) {
      // The source is a view inside a larger matrix, and OpenCV gets a clone of it, so a result
      // that used the parent's pixels would differ.
      const cv::Mat source = random_matrix(size + cv::Size(1, 1), random, channels)({{1, 1}, size});
      // Without a size an odd side rounds up, and the explicit half rounds down: a width of 5
      // becomes 3 or 2.
      for (const cv::Size half : {cv::Size(), cv::Size(size.width / 2, size.height / 2)}) {
        cv::Mat result, expected;
        cv::pyrDown(source.clone(), expected, half, to_opencv_border(border));
        ivx::pyrDown(source, result, half, border);
        EXPECT_TRUE(same_matrix(result, expected)) << size << " of " << channels;
        if (channels > 1) continue;
        // Clearing the matrix keeps the first function's result from passing as the second's.
        result = 0;
        ivx::pyrDown8UC1_(source, result, border);
        EXPECT_TRUE(same_matrix(result, expected)) << size;
      }
    }
  }
}

TEST(PyrDown, ReportsASizeThatIsNotHalfAndServesIt) {
  const char* text =
      "abs(dsize.width*2 - ssize.width) <= 2 && abs(dsize.height*2 - ssize.height) <= 2";
  Random random;
  const cv::Mat source = random_matrix({10, 10}, random);
  cv::Mat mirrored, expected, wide, small(3, 3, CV_8U);
  // Twelve output columns reach far beyond the ten of the source. Extending it by mirrored columns
  // first gives the pixels that the border rule should supply, and the ordinary halving of that is
  // the reference.
  cv::copyMakeBorder(source, mirrored, 0, 0, 0, 30, cv::BORDER_REFLECT_101);
  ivx::pyrDown(mirrored, expected);
  Reports reports;
  ivx::pyrDown(source, wide, {12, 1});
  EXPECT_TRUE(reported(reports, -971, 430, text));
  EXPECT_TRUE(same_matrix(wide, expected({0, 0, 12, 1})));
  ivx::pyrDown8UC1_(source, small, ivx::BORDER_REFLECT_101);
  EXPECT_TRUE(reported(reports, -971, 297, text));
  EXPECT_TRUE(same_matrix(small, expected({0, 0, 3, 3})));
}

TEST(PyrDown, WritesNothingForOtherBordersAndDepths) {
  cv::Mat result(2, 2, CV_8U, 7);
  Reports reports;
  ivx::pyrDown(cv::Mat(4, 4, CV_8U, 1), result, {}, ivx::BORDER_REFLECT);
  // The four sevens are still there.
  EXPECT_EQ(cv::sum(result)[0], 28);
  ivx::pyrDown(cv::Mat(6, 6, CV_16U), result);
  EXPECT_TRUE(reported(reports, -974, 580));
  // The result was already sized for the output when the depth was refused.
  EXPECT_EQ(result.size(), cv::Size(3, 3));
  ivx::pyrDown(cv::Mat(4, 4, CV_8UC3), result, {}, ivx::BORDER_CONSTANT);
  EXPECT_EQ(reports.take_one().code, -996);
}

}  // namespace
}  // namespace velmora::test
