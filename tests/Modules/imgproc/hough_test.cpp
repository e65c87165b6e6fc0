/*
 * Follows the Hough transform from votes to peaks to line segments. A row of the accumulator
 * stands for an angle and a column for a signed distance, with distance zero in the middle column;
 * peaks are (column, row) points into it. The steps and the angle range given to the later stages
 * must therefore match those the votes were made with. Some bad arguments leave an empty result,
 * while others are reported and replaced by usable values.
 */
#include "kpr/imgproc/hough.h"

#include <cmath>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "support/matrices.h"
#include "support/reported.h"

namespace velmora::test {
namespace {

using Points = std::vector<cv::Point>;
using Segments = std::vector<cv::Vec6d>;

TEST(Hough, VotesOnceAtEachAngleOfTheRange) {
  cv::Mat image = cv::Mat::zeros(10, 10, CV_8U);
  image.at<uint8_t>(3, 8) = 1;
  const struct {
    cv::Range range;
    double rho, theta;
    int start;
    cv::Size size;
  } cases[] = {{cv::Range::all(), 1, 1, 0, {29, 180}},
               {{0, 270}, 0.5, 4, 0, {57, 23}},
               {{-90, 270}, 3, 7, -90, {11, 26}}};
  for (const auto& c : cases) {
    // The columns of sevens on both sides show a write outside the view.
    const cv::Mat parent(c.size + cv::Size(2, 0), CV_32S, 7);
    const cv::Mat view = parent.colRange(1, 1 + c.size.width);
    ivx::Hough(image, view, c.rho, c.theta, c.range);
    EXPECT_TRUE(follows(plane_of<int>(parent), [&](int x, int y) {
      if (x == 0 || x == parent.cols - 1) return 7;
      const double angle = (c.start + y * c.theta) * CV_PI / 180;
      const long distance = std::lround((8 * std::cos(angle) + 3 * std::sin(angle)) / c.rho);
      // At angle 0 the pixel at x = 8 votes 8 columns right of the middle.
      return x - parent.cols / 2 == distance ? 1 : 0;
    }));
  }
}

TEST(Hough, LeavesNoRowsAfterAFailedCheck) {
  const cv::Mat image(10, 10, CV_8U, 1);
  const char* steps = "BW.type() == TYPE_8U && rho > 0 && theta > 0";
  const struct {
    double rho, theta;
    cv::Range range;
    int code, line;
    const char* text;
  } cases[] = {{0, 1, {0, 90}, -971, 7, steps},
               {1, -1, {0, 90}, -971, 7, steps},
               {1, 1, {30, 30}, -971, 15, "!theta_rg.empty()"},
               {1, 1, {INT_MAX, INT_MIN}, -971, 15, "!theta_rg.empty()"},
               {1e-12, 1, {0, 90}, -978, 7, "The steps are too fine for an accumulator"}};
  Reports reports;
  for (const auto& c : cases) {
    cv::Mat votes(2, 2, CV_32S);
    ivx::Hough(image, votes, c.rho, c.theta, c.range);
    EXPECT_TRUE(reported(reports, c.code, c.line, c.text));
    EXPECT_EQ(votes.rows, 0);
  }
}

TEST(HoughPeaks, TakesTheStrongestAndHidesTheBoxAroundEach) {
  cv::Mat_<int> votes(10, 20, 0);
  votes(5, 10) = 9;
  // The box is 20 * 0.2 = 4 columns by 10 * 0.2 = 2 rows and starts half its size before the peak.
  votes(5, 8) = votes(4, 11) = 8;  // inside its box: columns 8 to 11 of rows 4 and 5
  votes(5, 12) = votes(6, 9) = 7;  // just outside
  // At the matrix corner the box keeps its full size and covers columns 0 to 3 of rows 0 and 1, so
  // the first of these hides the other three.
  votes(0, 0) = votes(0, 1) = votes(0, 2) = votes(1, 0) = 6;
  votes(9, 19) = 5;  // half the maximum, rounded
  Points peaks;
  ivx::HoughPeaks(votes, peaks, 9, -1, 0.2);
  // A threshold of -1 stands for half the maximum: 4.5 rounds to 5, and a vote must exceed it, so
  // the 5 is left out. The two sevens come in row order.
  EXPECT_EQ(peaks, (Points{{10, 5}, {12, 5}, {9, 6}, {0, 0}}));
  ivx::HoughPeaks(votes, peaks, 2, 4, 0.2);
  EXPECT_EQ(peaks, (Points{{10, 5}, {12, 5}}));

  Reports reports;
  // The bad threshold is reported and replaced, and the huge ratio makes one box cover the whole
  // matrix.
  ivx::HoughPeaks(votes, peaks, 9, 0, 1e30);
  EXPECT_TRUE(reported(reports, -971, 75, "threshold > 0 && NHoodSizeRatio > 0"));
  EXPECT_EQ(peaks, (Points{{10, 5}}));
}

TEST(HoughLines, FindDrawnLinesAndTheirEnds) {
  cv::Mat image = cv::Mat::zeros(100, 120, CV_8U);
  cv::line(image, {10, 7}, {109, 7}, 255);
  cv::line(image, {5, 15}, {5, 94}, 255);
  cv::line(image, {30, 20}, {89, 79}, 255);
  const cv::Range range(-90, 90);
  std::vector<cv::Vec2d> pairs;
  ivx::HoughLines(image, pairs, 3, -1, 0.1, 1, 1, range);
  // The lines have 100, 80 and 60 pixels, hence the order. The horizontal one at y = 7 has the
  // distance 7 * sin(-90°) = -7; the diagonal, with x - y = 10, has 10 * cos(45°) = 7.07, rounded
  // to 7.
  EXPECT_EQ(pairs, (std::vector<cv::Vec2d>{{-7, -CV_PI / 2}, {5, 0}, {7, -CV_PI / 4}}));

  cv::Mat votes;
  Points peaks;
  Segments segments;
  ivx::Hough(image, votes, 1, 1, range);
  ivx::HoughPeaks(votes, peaks, 3, -1, 0.1);
  ivx::HoughLines(image, votes, peaks, segments, 20, 2, 1, 1, range);
  EXPECT_EQ(segments,
            (Segments{{10, 7, 109, 7, 0, 0}, {5, 15, 5, 94, 0, 0}, {30, 20, 89, 79, 0, 0}}));
}

TEST(HoughLines, BridgeGapsUpToTheLimit) {
  const cv::Mat image = cv::Mat_<uint8_t>({12, 1}, {0, 1, 1, 1, 1, 0, 0, 1, 1, 1, 1, 0});
  const auto segments_for = [&](double min_length, double max_gap, double rho = 1) {
    Segments segments(1);
    // The votes are left unset, as just their size matters here. Column 12 of 25 is distance 0 and
    // hits the image's single column; column 24 is distance 12 and hits nothing.
    ivx::HoughLines(image, cv::Mat(180, 25, CV_32S), {{12, 0}, {24, 0}}, segments, min_length,
                    max_gap, rho, 1);
    return segments;
  };
  // Two empty rows separate the runs, so a gap of 2 joins them. The joined line has eight set
  // pixels and must have more than the minimum: 7 keeps it and 8 doesn't.
  EXPECT_EQ(segments_for(7, 2), (Segments{{0, 1, 0, 10, 0, 0}}));
  EXPECT_EQ(segments_for(8, 2), Segments{});
  const Segments halves = {{0, 1, 0, 4, 0, 0}, {0, 7, 0, 10, 0, 0}};
  EXPECT_EQ(segments_for(3, 1), halves);

  Reports reports;
  EXPECT_EQ(segments_for(-1, 0), halves);
  EXPECT_TRUE(reported(reports, -971, 136, "minLength > 0 && maxGap > 0"));
  EXPECT_EQ(segments_for(3, 1, -1e300), halves);
  EXPECT_TRUE(reported(reports, -971, 137, "BW.type() == TYPE_8U && rho > 0 && theta > 0"));
}

}  // namespace
}  // namespace velmora::test
