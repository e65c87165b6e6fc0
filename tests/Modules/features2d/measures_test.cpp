/*
 * Checks the Harris score and the orientation of key points against values worked out
 * independently. harris_at and angle_at each measure one point, and the tests use them for odd
 * block and patch sizes and for views into a larger matrix, whose surrounding pixels are meant to
 * be read.
 */
#include <cmath>
#include <numbers>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "kpr/features2d/harris_score.h"
#include "kpr/features2d/orientation.h"
#include "support/host.h"
#include "support/matrices.h"

namespace velmora::test {
namespace {

float harris_at(const cv::Mat& image, float x, float y, int block = 7) {
  ivx::KeyPointList points{cv::KeyPoint(x, y, 7, -1, 99)};
  ivx::calHarrisScore(image, points, block, 0.04f);
  return points[0].response;
}

float angle_at(const cv::Mat& image, float x, float y, int patch_size = 31) {
  std::vector<ivx::KeyPointList> lists{{cv::KeyPoint(x, y, 7)}};
  ivx::calOrientation(std::vector{image, image}, lists, patch_size);
  return lists[0][0].angle;
}

TEST(HarrisScore, FollowsItsFormulaBeyond32Bits) {
  Random random;
  const cv::Mat image = random_matrix({60, 60}, random) > 127;
  cv::Mat dx, dy;
  cv::Sobel(image, dx, CV_64F, 1, 0);
  cv::Sobel(image, dy, CV_64F, 0, 1);
  Reports reports;
  // With gradients of up to 1020, the squares over 46 x 46 pixels can add up to 2201486400, more
  // than a signed 32-bit integer holds; 45 x 45 still fits.
  for (const int block : {1, 4, 7, 45, 46}) {
    const cv::Rect area(30 - block / 2, 28 - block / 2, block, block);
    const double a = dx(area).dot(dx(area)), b = dx(area).dot(dy(area)), c = dy(area).dot(dy(area));
    const double expected = (a * c - b * b - 0.04 * (a + c) * (a + c)) / std::pow(1020 * block, 4);
    EXPECT_NEAR(harris_at(image, 29.5, 28.4, block), expected, 1e-5 * std::abs(expected));
  }
  EXPECT_EQ(reports.take_one().line, 1004);
  EXPECT_EQ(harris_at(image, 30, 30, 0), 0);
  EXPECT_EQ(harris_at(image, 30, 30, -5), 0);
}

TEST(Orientation, PointsUpTheSlopeOfACircularPatch) {
  std::vector<int> umax;
  ivx::calUmax(15, umax);
  // Entry v is the half-width of the circle at row v, rounded down: at 14 the root of 225 - 196 is
  // 5.4, giving 5. One more 0 follows the last row.
  EXPECT_EQ(umax, (std::vector{15, 14, 14, 14, 14, 14, 13, 13, 12, 12, 11, 10, 9, 7, 5, 0, 0}));
  ivx::calUmax(3, umax);
  EXPECT_EQ(umax, (std::vector{3, 2, 2, 0, 0}));

  cv::Mat image(31, 31, CV_8UC1);
  for (int degrees = 0; degrees < 360; degrees += 15) {
    const double radians = degrees * std::numbers::pi / 180;
    paint(plane_of<uint8_t>(image), [&](int x, int y) {
      return 128.5 + 5 * ((x - 15) * std::cos(radians) + (y - 15) * std::sin(radians));
    });
    // 14.5 must round up to 15, the only column whose patch of radius 15 fits in 31 pixels.
    ivx::KeyPointList points{cv::KeyPoint(14.5, 15.4, 7)};
    ivx::calOrientation(image, points, 31);
    EXPECT_NEAR(points[0].angle, degrees, 0.2);
  }
  for (const int patch_size : {1, 0, -9}) EXPECT_EQ(angle_at(image, 15, 15, patch_size), 0);
}

TEST(KeyPointMeasures, ReadAViewsParentAndNothingBeyond) {
  Random random;
  const cv::Mat parent = random_matrix({40, 40}, random);
  const cv::Mat view = parent({10, 12, 8, 8});
  for (int i = -2; i < 42; ++i) {
    for (const cv::Point& at : {cv::Point(i, 20), cv::Point(20, i)}) {
      const float score = harris_at(view, at.x - 10, at.y - 12);
      EXPECT_EQ(score, harris_at(parent, at.x, at.y));
      // The block reaches 3 pixels and its gradient one more, so 4 to 35 are valid; the patch
      // below reaches 15, leaving 15 to 24.
      EXPECT_EQ(score != 0, i >= 4 && i < 36) << at;
      const float angle = angle_at(view, at.x - 10, at.y - 12);
      EXPECT_EQ(angle, angle_at(parent, at.x, at.y));
      EXPECT_EQ(angle != 0, i >= 15 && i < 25) << at;
    }
  }
  EXPECT_EQ(harris_at(view, 1e30, -1e30), 0);
  EXPECT_EQ(angle_at(view, 1e30, -1e30), 0);
}

}  // namespace
}  // namespace velmora::test
