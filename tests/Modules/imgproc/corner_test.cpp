/*
 * Compares corner responses with a direct calculation and then tests the corner picker built on
 * them. The first test derives its own gradient covariance, filters it and applies a formula per
 * pixel for the two response functions. The others place single bright pixels whose strength order
 * is known, so that quality, distance, limit and mask each decide which points stay. Bad arguments
 * are shown to be reported, some of them with the search still carried out.
 */
#include "kpr/imgproc/corner.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "kpr/imgproc/box_filter.h"
#include "kpr/imgproc/good_features.h"
#include "support/host.h"
#include "support/matrices.h"

namespace velmora::test {
namespace {

TEST(CornerResponse, FollowsTheFilteredCovariance) {
  Random random;
  // The comparison yields only 0 and 255, which gives steep slopes: up to 4 * 255 = 1020, or 255
  // after the shift by two.
  const cv::Mat image = random_matrix({23, 17}, random) > 127;
  const cv::Mat mask = random_matrix(image.size(), random);
  cv::Mat_<short> sum_x, sum_y;
  cv::Sobel(image, sum_x, CV_16S, 1, 0);
  cv::Sobel(image, sum_y, CV_16S, 0, 1);
  cv::Mat covariance = cv::Mat::zeros(image.size(), CV_32SC3);
  // The outermost rows and columns keep a zero covariance, as do masked pixels, but the box filter
  // below still mixes them into their neighbours.
  for (int y = 1; y + 1 < image.rows; ++y) {
    for (int x = 1; x + 1 < image.cols; ++x) {
      const int dx = sum_x(y, x) >> 2, dy = sum_y(y, x) >> 2;
      if (mask.at<uint8_t>(y, x)) covariance.at<cv::Vec3i>(y, x) = {dx * dx, dy * dy, dx * dy};
    }
  }
  ivx::boxFilter3x3(covariance, covariance, CV_32S, true, ivx::BORDER_REPLICATE);
  // The formula receives dx², dy² and then dx * dy, in 64 bits so that its products don't
  // overflow. The mask applies again here, because filtering spreads values into masked pixels.
  const auto expect = [&](const cv::Mat& response, auto formula) {
    ASSERT_EQ(response.size(), image.size());
    EXPECT_TRUE(follows(plane_of<int>(response), [&](int x, int y) -> int64_t {
      const cv::Vec3i m = covariance.at<cv::Vec3i>(y, x);
      return mask.at<uint8_t>(y, x) ? formula(m[0], m[1], m[2]) : 0;
    }));
  };

  cv::Mat response;
  ivx::cornerMinEigenVal(image, response, mask, ivx::BORDER_REPLICATE);
  expect(response, [](int64_t a, int64_t c, int64_t b) {
    const int64_t sum = a / 2 + c / 2, difference = a / 2 - c / 2;
    // Apart from what the halving cuts off, this is a * c - b². With a = 100, c = 20 and b = 30 it
    // is 60² - (40² + 30²) = 1100, the same as 2000 - 900.
    return sum * sum - (difference * difference + b * b);
  });
  // The large k drives the response below INT_MIN, where it must saturate instead of wrapping.
  for (const double k : {0.04, 3.0}) {
    ivx::cornerHarris(image, response, mask, k, ivx::BORDER_REPLICATE);
    expect(response, [&](int64_t a, int64_t c, int64_t b) {
      return std::max<int64_t>(a * c - b * b - int64_t(k * ((a + c) * (a + c))), INT_MIN);
    });
  }
}

using Corners = std::vector<cv::Point>;

Corners good_features(const cv::Mat& image, int limit, double quality, double distance,
                      const cv::Mat& mask = {}, bool harris = true) {
  // The element put in beforehand must be gone from the result, even when no corner is found.
  Corners corners(1);
  ivx::goodFeaturesToTrack(image, corners, limit, quality, distance, mask, harris);
  return corners;
}

TEST(GoodFeatures, TakesTheStrongestThatKeepTheirDistance) {
  cv::Mat_<uint8_t> image(40, 60, uint8_t{0});
  image(10, 30) = 200;
  image(10, 20) = 255;
  image(30, 45) = 100;
  const Corners all = good_features(image, 0, 0.001, 0);
  // Corners come strongest first and as (x, y), while the pixels above are set by (row, column). A
  // limit of 0 means no limit.
  ASSERT_EQ(all, (Corners{{20, 10}, {30, 10}, {45, 30}}));
  EXPECT_EQ(good_features(image, 0, 0.001, 10, {}, false), all);
  // The first two corners are exactly 10 apart: a distance of 10 keeps both, and 10.1 drops the
  // weaker.
  EXPECT_EQ(good_features(image, 0, 0.001, 10.1), (Corners{all[0], all[2]}));
  EXPECT_EQ(good_features(image, 2, 0.001, 10), (Corners{all[0], all[1]}));
  // The response grows with the fourth power of brightness: (100 / 255)^4 is about 0.02 and misses
  // 0.1, while (200 / 255)^4 is about 0.38 and passes.
  EXPECT_EQ(good_features(image, 0, 0.1, 1), (Corners{all[0], all[1]}));
  EXPECT_EQ(good_features(image, 0, 0.001, 1e30), Corners{all[0]});

  // The quality is measured against what the mask admits.
  cv::Mat mask(image.size(), CV_8UC1, 1);
  mask.rowRange(0, 20) = 0;
  EXPECT_EQ(good_features(image, 0, 0.9, 1, mask), Corners{all[2]});

  cv::Mat pairs;
  ivx::goodFeaturesToTrack(image, pairs, 1, 0.5, 3);
  EXPECT_TRUE(same_matrix(pairs, cv::Mat(1, 1, CV_32FC2, {20, 10})));
}

TEST(GoodFeatures, ReportsBadArgumentsAndStaysInsideItsImages) {
  Reports reports;
  const cv::Mat image = scene_matrix({90, 70});
  const Corners expected = good_features(image, 0, 0.01, 5);
  EXPECT_FALSE(expected.empty());
  // A negative limit is reported and then treated like none; a mask of the wrong size is reported
  // and ignored.
  EXPECT_EQ(good_features(image, -1, 0.01, 5), expected);
  EXPECT_EQ(reports.take_one().line, 24);
  EXPECT_EQ(good_features(image, 0, 0.01, 5, cv::Mat::zeros(2, 2, CV_8UC1)), expected);
  EXPECT_EQ(reports.take_one().line, 25);
  EXPECT_TRUE(good_features(cv::Mat::eye(9, 9, CV_32FC1), 0, 0.01, 5).empty());
  EXPECT_EQ(reports.take_one().text, "src.type() == TYPE_8UC1");
  // An empty image, one of two rows and a flat one have no corners, and that is not an error.
  for (const cv::Mat& barren : {cv::Mat(), image.rowRange(0, 2), cv::Mat(9, 9, CV_8UC1, 5)}) {
    EXPECT_TRUE(good_features(barren, 0, 0.01, 5).empty());
  }
  EXPECT_TRUE(reports.take().empty());
}

}  // namespace
}  // namespace velmora::test
