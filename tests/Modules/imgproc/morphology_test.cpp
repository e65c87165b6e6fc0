/*
 * Compares dilation and erosion with OpenCV's over small and odd sizes, then pins what happens to
 * grey bytes, extra iterations and a depth that isn't served. Byte masks of 0 and 255 grow and
 * shrink by a cross, while floats and ints use the full 3x3 square.
 */
#include "kpr/imgproc/morphology.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "support/host.h"
#include "support/matrices.h"

namespace velmora::test {
namespace {

TEST(MatrixMorphology, EqualsOpenCv) {
  Random random;
  for (const cv::Size& size : {cv::Size(1, 1), {1, 6}, {2, 2}, {9, 1}, {37, 11}}) {
    const cv::Mat numbers = random_matrix<float>(size, random, 1, -100000, 100000);
    const cv::Mat binary = numbers > 0;
    const cv::Mat cross = cv::getStructuringElement(cv::MORPH_CROSS, {3, 3});
    for (const int op : {cv::MORPH_DILATE, cv::MORPH_ERODE}) {
      const auto ours = op == cv::MORPH_DILATE ? ivx::dilate : ivx::erode;
      cv::Mat actual, expected;
      ours(binary, actual, 1);
      cv::morphologyEx(binary, expected, op, cross);
      EXPECT_TRUE(same_matrix(actual, expected));

      ours(numbers, actual, 1);
      // An empty kernel means a 3x3 square to OpenCV.
      cv::morphologyEx(numbers, expected, op, cv::Mat());
      EXPECT_TRUE(same_matrix(actual, expected));

      cv::Mat in_place = cv::Mat_<int>(numbers);
      ours(in_place, in_place, 1);
      // Minimum and maximum pick one of their inputs, and rounding keeps the order, so rounding
      // before or after the filter gives the same ints.
      EXPECT_TRUE(same_matrix(in_place, cv::Mat_<int>(expected)));
    }
  }
}

TEST(MatrixMorphology, LeavesGreyValuesAndReportsOddRequests) {
  Reports reports;
  const cv::Mat row = (cv::Mat_<uint8_t>(1, 7) << 9, 255, 0, 0, 0, 2, 0);
  cv::Mat result;
  ivx::dilate(row, result, 2);
  EXPECT_EQ(reports.take_one().text, "iterations == 1");
  // The second iteration is reported and not run: the 255 spreads by one step only. The 2 becomes
  // 255 without spreading, and the 9 stays as it is.
  EXPECT_TRUE(same_matrix(result, (cv::Mat_<uint8_t>(1, 7) << 9, 255, 255, 0, 0, 255, 0)));

  ivx::erode(cv::Mat(2, 2, CV_16SC1), result);
  EXPECT_EQ(reports.take_one().code, -974);
  EXPECT_EQ(result.type(), CV_16SC1);
}

}  // namespace
}  // namespace velmora::test
