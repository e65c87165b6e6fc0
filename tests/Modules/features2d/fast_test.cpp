/*
 * Checks the FAST detector against a slow, plain model, and fixedExp against std::exp.
 * obvious_score rates one pixel, obvious_corners turns the ratings into a list of key points, and
 * the test compares that list with the detector's field by field, so the order of the points
 * counts too. The remaining tests cover colour, a mask of the wrong size and arguments out of
 * range.
 */
#include "kpr/features2d/fast.h"

#include <cmath>

#include <gtest/gtest.h>

#include "Modules/features2d/key_points.h"
#include "kpr/features2d/fixed_exp.h"
#include "support/host.h"
#include "support/matrices.h"

namespace velmora::test {
namespace {

// The score is the largest threshold at which nine neighbours in a row all still differ from the
// centre by more than it, and on the same side. A centre of 200 in surroundings of 100 differs by
// 100, so it scores 99.
int obvious_score(const cv::Mat_<uint8_t>& image, cv::Point centre) {
  static const cv::Point kCircle[] = {{0, 3},  {1, 3},  {2, 2},  {3, 1},   {3, 0},   {3, -1},
                                      {2, -2}, {1, -3}, {0, -3}, {-1, -3}, {-2, -2}, {-3, -1},
                                      {-3, 0}, {-3, 1}, {-2, 2}, {-1, 3}};
  int best = -255;
  for (int start = 0; start < 16; ++start) {
    int low = 255, high = -255;
    for (int k = start; k < start + 9; ++k) {
      const int difference = image(centre) - image(centre + kCircle[k % 16]);
      low = std::min(low, difference);
      high = std::max(high, difference);
    }
    best = std::max({best, low, -high});
  }
  return best - 1;
}

ivx::KeyPointList obvious_corners(const cv::Mat& image, const cv::Mat_<uint8_t>& mask,
                                  int threshold, bool suppress) {
  cv::Mat_<int> scores(image.size(), 0);
  std::vector<cv::Point> corners;
  for (int y = 3; y < image.rows - 3; ++y) {
    for (int x = 3; x < image.cols - 3; ++x) {
      const int score = obvious_score(image, {x, y});
      // No score exceeds 254, so a threshold of 255 or more finds nothing, and a negative one acts
      // as 0.
      if (score < std::clamp(threshold, 0, 255) || (!mask.empty() && !mask(y, x))) continue;
      scores(y, x) = suppress ? score : 0;
      corners.emplace_back(x, y);
    }
  }
  ivx::KeyPointList points;
  for (const cv::Point& at : corners) {
    int as_strong = 0;
    // The count includes the point itself, so 1 means that no neighbour equals or beats it; two
    // adjacent corners of equal score remove each other. Corners lie at least 3 pixels from the
    // border, so the window stays inside.
    for (int k = 0; k < 9; ++k)
      as_strong += scores(at.y + k / 3 - 1, at.x + k % 3 - 1) >= scores(at);
    if (!suppress || as_strong == 1) points.emplace_back(at, 7, -1, scores(at));
  }
  return points;
}

TEST(Fast, FindsTheCornersOfTheSegmentTest) {
  const struct {
    int threshold, low, high;
  } kContrasts[] = {{20, 0, 255}, {20, 100, 122}, {-5, 7, 9}, {254, 0, 255}, {300, 0, 255}};
  Random random;
  for (const cv::Size& size :
       {cv::Size(6, 9), {9, 6}, {7, 7}, {21, 9}, {22, 8}, {23, 12}, {37, 10}, {38, 9}, {103, 25}}) {
    for (const auto& [threshold, low, high] : kContrasts) {
      const TestPlane<uint8_t> pixels(size.width, size.height, 3);
      fill_random(pixels.plane(), random, low, high);
      const cv::Mat image = matrix_of(pixels.plane());
      for (const cv::Mat& mask : {cv::Mat(), random_matrix(size, random, 1, 0, 2)}) {
        for (const bool suppress : {false, true}) {
          // The list starts with one point to show that detect replaces what it holds.
          ivx::KeyPointList found(1);
          ivx::FastKeys{threshold, suppress}.detect(image, found, mask);
          ASSERT_EQ(fields_of(found), fields_of(obvious_corners(image, mask, threshold, suppress)))
              << size << " at " << threshold;
        }
      }
    }
  }
}

TEST(Fast, TurnsColourGreyAndIgnoresAMaskThatDoesNotFit) {
  Reports reports;
  cv::Mat image(20, 20, CV_8UC3, cv::Scalar::all(100));
  image.at<cv::Vec3b>(9, 12) = {200, 200, 200};
  ivx::KeyPointList found;
  ivx::FastKeys().detect(image, found, cv::Mat::zeros(3, 3, CV_8UC1));
  EXPECT_EQ(reports.take_one().line, 117);
  EXPECT_EQ(fields_of(found), fields_of({cv::KeyPoint(12, 9, 7, -1, 99)}));

  ivx::FastKeys().detect(cv::Mat::eye(20, 20, CV_32FC1), found);
  EXPECT_EQ(reports.take_one().code, -971);
  EXPECT_TRUE(found.empty());
}

TEST(FixedExp, InterpolatesItsTables) {
  for (int x = 0; x > -4 * 32768; x -= 97) {
    ASSERT_NEAR(ivx::fixedExp(x), 32768 * std::exp(x / 32768.0), 42) << x;
  }
  EXPECT_EQ(ivx::fixedExp(-4 * 32768), 600u);
  // 410 lies midway between the values at -4 and -5, about 600 and 221; the true exponential is
  // about 364 here.
  EXPECT_EQ(ivx::fixedExp(-4 * 32768 - 16384), 410u);
  for (const int x : {1, INT_MAX, -11 * 32768, INT_MIN}) EXPECT_EQ(ivx::fixedExp(x), 0u);
}

}  // namespace
}  // namespace velmora::test
