/*
 * Checks the drawing of random key points: that it repeats, favours strong points, spreads them
 * over a grid of cells and copes with tiny images. Positions are checked by counting points inside
 * rectangles, since the exact draws do not matter.
 */
#include "align/key_points/random.h"

#include <cstdlib>

#include <gtest/gtest.h>

#include "align/matrices.h"

namespace velmora::test {
namespace {

int count_inside(const ivx::KeyPointList& keypoints, cv::Rect2f rect) {
  return std::ranges::count_if(keypoints, [&](const auto& key) { return rect.contains(key.pt); });
}

TEST(RandomPoints, AreTheStrongerHalfOfAFixedSequence) {
  ivx::Mat image = ivx::Mat::zeros(40, 60, CV_8U);
  paint(plane_of<uint8_t>(image), [](int x, int y) { return x < 20 ? 0 : 3 * x + 4 * y - 100; });
  srand48(5);
  // This value must still come next after both calls, which shows that they leave the host's own
  // random sequence alone.
  const long hosts_next = lrand48();
  srand48(5);

  ivx::KeyPointList first, second;
  ASSERT_EQ(Get_Random_Feature_Point(image, first, 30, {12, 12, 40, 20}), kOk);
  ASSERT_EQ(Get_Random_Feature_Point(image, second, 30, {12, 12, 40, 20}), kOk);
  EXPECT_EQ(lrand48(), hosts_next);
  ASSERT_EQ(first.size(), 30u);
  // The image is flat left of x = 20, so points kept for their strength lie on the ramp or at its
  // edge.
  EXPECT_EQ(count_inside(first, {19, 12, 32, 19}), 30);
  EXPECT_EQ(first.back().response, 40);
  for (int i = 0; i < 30; ++i) EXPECT_EQ(first[i].pt, second[i].pt);
}

TEST(RandomPoints, FillEachCellToItsShareAndThenTheList) {
  // Six cells of 16 pixels end at 96, short of the points in the last corner.
  ivx::Mat image = random_matrix(100, 100);
  ivx::KeyPointList keypoints(30, ivx::KeyPoint(98, 97, 0));
  ASSERT_EQ(rand_key_points(image, keypoints, 200, 6, 6), kOk);
  ASSERT_EQ(keypoints.size(), 200u);
  // Keeps the 30 given points and the 105 after them, which must be three in each of the first 35
  // cells. The points that then fill the list to 200 are not bound to a share.
  keypoints.resize(30 + 35 * 3);
  for (int cell = 0; cell < 36; ++cell) {
    EXPECT_EQ(count_inside(keypoints, ivx::Rect(cell % 6 * 16, cell / 6 * 16, 16, 16)),
              cell < 35 ? 3 : 0);
  }
}

TEST(RandomPoints, SkipCellsTooSmallToDrawFrom) {
  for (const int side : {1, 2, 5, 11, 12}) {
    ivx::Mat image = random_matrix(side, side);
    ivx::KeyPointList keypoints;
    ASSERT_EQ(rand_key_points(image, keypoints, 200, 6, 6), kOk);
    // A single pixel gives no points and still no error, while a side of 2 must already fill the
    // list.
    EXPECT_EQ(count_inside(keypoints, ivx::Rect(0, 0, side, side)), side > 1 ? 200 : 0);
  }
}

}  // namespace
}  // namespace velmora::test
