/*
 * Covers smaller image and point helpers: correlation of equal-sized images, border filling,
 * adaptive threshold, histogram equalisation, bounding boxes and polygon areas. Expected values
 * come from OpenCV, from a formula per pixel or from numbers small enough to work out by hand.
 * Along with the results, the tests pin which odd arguments are replaced, which give an empty or
 * zero result, and what is reported.
 */
#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "kpr/imgproc/border.h"
#include "kpr/imgproc/contours.h"
#include "kpr/imgproc/hist.h"
#include "kpr/imgproc/templmatch.h"
#include "kpr/imgproc/thresh.h"
#include "support/matrices.h"
#include "support/reported.h"

namespace velmora::test {
namespace {

TEST(CrossCorr, AgreesWithMatchTemplateAtEveryDepth) {
  Random random;
  // Values up to 127 fit a signed byte, so converting to another depth doesn't change them and one
  // expected number serves for each depth.
  const cv::Mat first = random_matrix({23, 9}, random, 3, 0, 127);
  const cv::Mat wider = random_matrix({25, 9}, random, 3, 0, 127);
  for (int method = ivx::TM_SQDIFF; method <= ivx::TM_CCORR_NORMED; ++method) {
    cv::Mat_<float> expected;
    // An image and a template of equal size give a single score. The second image is a view into
    // wider rows, so its stride differs from the first one's.
    cv::matchTemplate(first, wider.colRange(1, 24), expected, method);
    for (int depth = CV_8U; depth <= CV_64F; ++depth) {
      cv::Mat a, b;
      first.convertTo(a, depth);
      wider.convertTo(b, depth);
      EXPECT_NEAR(ivx::crossCorr(a, b.colRange(1, 24), method) / expected(0), 1, 1e-5) << depth;
    }
  }
}

TEST(CrossCorr, SumsBeyond32BitsAndReadsNarrowSamplesAsUnsigned) {
  const auto flat = [](int type, double value) { return cv::Mat(300, 300, type, value); };
  EXPECT_EQ(ivx::crossCorr(flat(CV_8U, 255), flat(CV_8U, 255), ivx::TM_CCORR), 9e4 * 255 * 255);
  // The byte -1 is read as 255, and in the next line the 16-bit -1 as 65535.
  EXPECT_EQ(ivx::crossCorr(flat(CV_8S, 0), flat(CV_8S, -1), ivx::TM_SQDIFF), 9e4 * 255 * 255);
  EXPECT_EQ(ivx::crossCorr(flat(CV_16S, 0), flat(CV_16S, -1), ivx::TM_SQDIFF), 9e4 * 65535 * 65535);
  EXPECT_EQ(ivx::crossCorr(flat(CV_32S, 1e5), flat(CV_32S, -1e5), ivx::TM_CCORR), -9e14);
  // With one image all zero the normalising divisor is zero, and the score must be 0 rather than
  // infinite or not a number.
  EXPECT_EQ(ivx::crossCorr(flat(CV_8U, 0), flat(CV_8U, 9), ivx::TM_SQDIFF_NORMED), 0);
}

TEST(CrossCorr, GivesZeroAfterAReport) {
  const cv::Mat image(2, 2, CV_8U, 3), half_floats(2, 2, CV_16F);
  Reports reports;
  EXPECT_EQ(ivx::crossCorr(image, image.row(0), 2), 0);
  EXPECT_TRUE(
      reported(reports, -971, 87, "img1.size() == img2.size() && img1.type() == img2.type()"));
  EXPECT_EQ(ivx::crossCorr(image, image, 4), 0);
  EXPECT_TRUE(reported(reports, -971, 88, "method >= TM_SQDIFF && method <= TM_CCORR_NORMED"));
  EXPECT_EQ(ivx::crossCorr(half_floats, half_floats, 2), 0);
  EXPECT_TRUE(reported(reports, -971, 92, "func != 0"));
}

TEST(FillBorder, LeavesOnlyTheMiddle) {
  const struct {
    int top, bottom, left, right;
    cv::Rect middle;
    int reported_line;
  } cases[] = {{2, -1, -1, -1, {2, 2, 8, 6}, 0},   {1, 0, 3, -1, {3, 1, 6, 9}, 0},
               {0, 2, 0, 4, {0, 0, 8, 8}, 0},      {5, 5, 0, 0, {}, 0},
               {-3, -1, 2, 1, {2, 0, 9, 10}, 190}, {1, 1, INT_MAX, -1, {}, 199}};
  Reports reports;
  for (const auto& c : cases) {
    cv::Mat matrix(10, 12, CV_8UC2, cv::Scalar(1, 2));
    cv::Mat expected(10, 12, CV_8UC2, cv::Scalar(255, 7));
    expected(c.middle) = cv::Scalar(1, 2);
    // The 300 saturates to 255 in a byte channel.
    ivx::fillBorder(matrix, c.top, c.bottom, c.left, c.right, {300, 7});
    EXPECT_TRUE(same_matrix(matrix, expected)) << &c - cases;
    const auto all = reports.take();
    EXPECT_EQ(all.empty() ? 0 : all[0].line, c.reported_line);
  }
}

TEST(AdaptiveThreshold, ComparesWithTheTruncatedMeanAlsoInPlace) {
  Random random;
  const cv::Mat source = random_matrix({31, 17}, random, 1, 100, 112);
  for (const int type : {ivx::THRESH_BINARY, ivx::THRESH_BINARY_INV}) {
    cv::Mat result = source.clone();
    ivx::adaptiveThreshold(result, result, 5, 199.5, type, 1.5);
    EXPECT_TRUE(follows(plane_of<uint8_t>(result), [&](int x, int y) {
      // Pixels without a whole 5x5 block around them become 0 for both types.
      if (!cv::Rect(2, 2, 27, 13).contains({x, y})) return 0;
      const int sum = cv::sum(source({x - 2, y - 2, 5, 5}))[0];
      // The mean loses its fraction before the comparison: a sum of 2649 gives 105, not 106.
      const int difference = source.at<uint8_t>(y, x) - sum / 25;
      // The offset of 1.5 acts as 2 for the plain type and as 1 for the inverse, so a pixel needs
      // to be 3 above the mean or 1 below it. The value 199.5 is rounded to 200.
      return (type == ivx::THRESH_BINARY ? difference > 2 : difference <= -1) ? 200 : 0;
    }));
  }
}

TEST(AdaptiveThreshold, ServesOrReportsOddRequests) {
  const cv::Mat source(4, 4, CV_8U, 9);
  cv::Mat result;
  Reports reports;
  ivx::adaptiveThreshold(source, result, 4, 255, 0, 0);
  EXPECT_TRUE(reported(reports, -971, 321, "is_odd(blockSize) && blockSize > 1"));
  EXPECT_TRUE(result.empty());
  ivx::adaptiveThreshold(source, result, 3, 255, 2, 0);
  EXPECT_TRUE(reported(reports, -977, 347, "Unknown/unsupported threshold type"));
  // The value -1 saturates to 0, and a 5x5 block fits nowhere in a 4x4 image. Starting from ones
  // shows that the zeros are written.
  for (const auto& [side, on] : {std::pair{3, -1}, {5, 255}}) {
    result = 1;
    ivx::adaptiveThreshold(source, result, side, on, 1, 0);
    EXPECT_EQ(cv::countNonZero(result), 0);
  }
  ivx::adaptiveThreshold(cv::Mat(4, 4, CV_32FC2, 1.0), result, 3, 255, 0, 0);
  EXPECT_TRUE(reported(reports, -971, 320, "src.type() == TYPE_8UC1"));
}

TEST(HistogramEqualize, RanksTheNonZeroPixels) {
  using Values = std::vector<uint8_t>;
  Values result;
  ivx::histogramEqualize(Values{0, 0}, result);
  EXPECT_TRUE(result.empty());
  ivx::histogramEqualize(Values{20, 10}, result);
  // Each pixel gets 255 times the share of non-zero pixels up to its value: 10 gives 255 * 1/2,
  // rounded to 128.
  EXPECT_EQ(result, (Values{255, 128}));
  ivx::histogramEqualize(cv::Mat(Values{0, 9, 0, 5, 200}, true), result);  // from a column
  // Zeros stay zero and don't count, so 5, 9 and 200 rank as one, two and three thirds of 255.
  EXPECT_EQ(result, (Values{0, 170, 0, 85, 255}));

  Reports reports;
  ivx::histogramEqualize(cv::Mat(), result);
  EXPECT_TRUE(reported(reports, -971, 6, "src.type() == TYPE_8U && !src.empty()"));
}

TEST(PointMeasures, BoundsAndSignedArea) {
  using Points = std::vector<cv::Point2f>;
  // Both corners are rounded down and subtracted, without adding one: x runs from 0 to 2, a width
  // of 2. Below, -0.25 goes down to -1, giving a height of 2 + 1 = 3.
  EXPECT_EQ(ivx::boundingRect(Points{{0.5, 0.5}, {2.5, 3}}), cv::Rect(0, 0, 2, 3));
  EXPECT_EQ(ivx::boundingRect(Points{{1, 0}, {5, -0.25}, {-1, 2}}), cv::Rect(-1, -1, 6, 3));
  const Points arrow = {{1, 1}, {5, 1}, {2, 2}, {1, 5}};
  // The cross products -4, 8, 8 and -4 add up to 8, half of which is the area. The flag changes
  // the sign, and the notch at (2, 2) is counted correctly.
  EXPECT_EQ(ivx::convexPolyArea(arrow, true), 4);
  EXPECT_EQ(ivx::convexPolyArea(cv::Mat(arrow).reshape(1), false), -4);
}

TEST(PointMeasures, ReadNoFurtherThanPointsOfTheWrongType) {
  const char* text = "count >= 0 && (points.depth() == TYPE_32F)";
  Reports reports;
  for (const int count : {0, 3, 9}) {
    // Such a point takes two bytes, where a pair of floats takes eight, so reading these as floats
    // would run past the vector.
    const std::vector<cv::Vec2b> narrow(count);
    EXPECT_EQ(ivx::boundingRect(narrow), cv::Rect());
    EXPECT_TRUE(reported(reports, -971, 11, text));
    EXPECT_EQ(ivx::convexPolyArea(narrow, true), 0);
    EXPECT_TRUE(reported(reports, -971, 36, text));
  }
  // Nine floats don't divide evenly into points, but as each is 2.5, the box has no size whichever
  // pairs are read.
  EXPECT_EQ(ivx::boundingRect(cv::Mat(3, 3, CV_32F, 2.5)), cv::Rect(2, 2, 0, 0));
}

}  // namespace
}  // namespace velmora::test
