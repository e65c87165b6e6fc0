/*
 * Drives meanShift with inputs whose outcome can be worked out by hand, then lets it follow a
 * moving coloured patch. The window is moved in place, and the return value is a step count that
 * can be 0 even after a move. Rejected input must leave the window as it was.
 */
#include "kpr/video/camshift.h"

#include <climits>

#include <gtest/gtest.h>

#include "kpr/imgproc/compacthistogram.h"
#include "support/matrices.h"
#include "support/reported.h"

namespace velmora::test {
namespace {

const ivx::TermCriteria kTenSteps(ivx::TermCriteria::COUNT, 10, 0);

TEST(MeanShift, TakesTheSamePathAtEveryDepth) {
  const ivx::TermCriteria one_step(ivx::TermCriteria::COUNT, 1, 0);
  const ivx::TermCriteria coarse(ivx::TermCriteria::EPS, 0, 3);
  // A single lit pixel is its own centroid: (55, 47) lies at (15, 7) in the window, whose middle
  // is (10, 10), so the window moves by (5, -3) to (45, 37). In the coarse case the move (2, 2)
  // has squared length 8, below 3 * 3, which ends the search at once. A window wholly outside is
  // expected at the image centre with width 1.
  const struct {
    cv::Point mass;
    cv::Rect window;
    ivx::TermCriteria criteria;
    cv::Rect moved;
    int result;
  } cases[] = {{{50, 50}, {40, 40, 20, 20}, kTenSteps, {40, 40, 20, 20}, 0},
               {{55, 47}, {40, 40, 20, 20}, kTenSteps, {45, 37, 20, 20}, 1},
               {{55, 47}, {40, 40, 20, 20}, one_step, {45, 37, 20, 20}, 1},
               {{52, 52}, {40, 40, 20, 20}, coarse, {42, 42, 20, 20}, 0},
               {{97, 3}, {78, 2, 20, 20}, kTenSteps, {80, 0, 20, 20}, 1},
               {{99, 0}, {-10, 0, 20, 20}, kTenSteps, {0, 0, 10, 20}, 0},
               {{99, 0}, {105, 0, 10, 10}, kTenSteps, {50, 50, 1, 10}, 0},
               {{99, 0}, {INT_MAX, 0, INT_MAX, 90}, kTenSteps, {50, 50, 1, 50}, 0}};
  for (const auto& c : cases) {
    for (const int depth : {CV_8U, CV_16U, CV_16S, CV_32F, CV_64F}) {
      cv::Mat image = cv::Mat::zeros(100, 100, depth);
      image({c.mass, cv::Size(1, 1)}) = 255;
      cv::Rect window = c.window;
      EXPECT_EQ(ivx::meanShift(image, window, c.criteria), c.result) << &c - cases;
      EXPECT_EQ(window, c.moved) << &c - cases;
    }
  }
}

TEST(MeanShift, MomentsExceed32Bits) {
  const struct {
    void (*moments_of)(const cv::Mat&, double*);
    int depth;
    double value;
  } cases[] = {{ivx::meanShiftMoments8u, CV_8U, 255},
               {ivx::meanShiftMoments16u, CV_16U, 65535},
               {ivx::meanShiftMoments16s, CV_16S, -32768}};
  for (const auto& c : cases) {
    cv::Vec3d moments;
    c.moments_of(cv::Mat(301, 401, c.depth, c.value), moments.val);
    // The mean position of 401 by 301 equal pixels is (200, 150). Even at 8 bits the x moment,
    // 120701 * 255 * 200, is about 6.2e9.
    EXPECT_EQ(moments, cv::Vec3d(1, 200, 150) * (301 * 401 * c.value));
  }
}

TEST(MeanShift, MovesNothingAfterAReport) {
  // Clipping to a 9 by 9 image would already change this window to (0, 0, 4, 4).
  const cv::Rect outside(-5, -5, 9, 9);
  cv::Rect window = outside;
  Reports reports;
  for (const cv::Mat& image : {cv::Mat(), cv::Mat(9, 9, CV_8UC3)}) {
    EXPECT_EQ(ivx::meanShift(image, window, kTenSteps), 0);
    EXPECT_TRUE(reported(reports, -971, 40, "propImage.channels() == 1 && !propImage.empty()"));
  }
  EXPECT_EQ(ivx::meanShift(cv::Mat(9, 9, CV_32S), window, kTenSteps), 0);
  EXPECT_TRUE(reported(reports, -974, 56));
  EXPECT_EQ(ivx::meanShift(cv::Mat(9, 9, CV_8U), window, {ivx::TermCriteria::COUNT, 0, 0}), 0);
  EXPECT_EQ(reports.take_one().code, -996);
  EXPECT_EQ(window, outside);
}

TEST(MeanShift, FollowsAColouredPatchByItsBackProjection) {
  Random random;
  cv::Rect patch(10, 70, 24, 24), window = patch;
  cv::Mat object, surroundings, probability;
  for (int i = 0; i < 12; ++i, patch += cv::Point(9, -5)) {
    cv::Mat frame = random_matrix({160, 120}, random, 3, 40, 160);
    frame(patch) = frame(patch) / 4 + cv::Scalar(10, 20, 190);
    if (i == 0) {
      ivx::calcKernelHistogram(frame, patch, object, ivx::noArr(), true);
      // Rows 0 to 59 are clear of the patch in the first frame, where it starts at row 70. Both
      // histograms are reused for the later frames.
      ivx::calcCompactHist(frame.rowRange(0, 60), surroundings, {}, true, true);
    }
    ivx::calcBackProjectFB(object, surroundings, frame, probability);
    // The window carries over from the previous frame; a step of (9, -5) still leaves it
    // overlapping the 24 pixel patch.
    ivx::meanShift(probability, window, kTenSteps);
    EXPECT_LE(cv::norm(window.tl() - patch.tl()), 3) << "frame " << i;
  }
}

}  // namespace
}  // namespace velmora::test
