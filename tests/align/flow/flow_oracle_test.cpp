/*
 * Uses OpenCV as the yardstick for the derivatives and the point tracker. Derivatives have to
 * match to the last bit, borders included, whereas tracks must agree in status but may differ
 * slightly in position for a few points.
 */
#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>
#include <opencv2/video/tracking.hpp>

#include "align/flow/calcptsderiv_opt.h"
#include "align/flow/calcsharrderi_opt.h"
#include "align/flow/tracked_reference.h"
#include "align/matrices.h"

namespace velmora::test {
namespace {

TEST(FlowOracle, DerivativesEqualOpenCvsScharr) {
  const ivx::Mat source = random_matrix(133, 130);
  ivx::Mat axes[2], expected, whole, around_points;
  cv::Scharr(source, axes[0], CV_16S, 1, 0);
  cv::Scharr(source, axes[1], CV_16S, 0, 1);
  cv::merge(axes, 2, expected);

  ivx::vector<ivx::Point2f> everywhere;
  // The points stand 21 apart while each block spans 23 cells, so the blocks overlap. The last
  // ones, at 126, reach past both 132 and 129, so the whole image is covered.
  for (int i = 0; i < 49; ++i) everywhere.emplace_back(i % 7 * 21, i / 7 * 21);
  ASSERT_EQ(calcSharrDeriv_opt(nullptr, source, whole), kOk);
  ASSERT_EQ(calcPtsDeriv_opt(nullptr, source, around_points, everywhere, {21, 21}, 0), kOk);
  EXPECT_EQ(cv::norm(whole, expected), 0);
  EXPECT_EQ(cv::norm(around_points, expected), 0);
}

TEST(FlowOracle, TracksAgreeWithOpenCvs) {
  cv::setNumThreads(0);  // the thread sanitizer cannot follow OpenCV's pool
  const ivx::Mat image = scene_matrix(640, 480);
  const ivx::Mat frame = scene_matrix(640, 480, Homography::shake(9.4, -6.7, 0.2, {320, 240}));
  Random random;
  add_noise(plane_of<uint8_t>(image), 5, random);
  add_noise(plane_of<uint8_t>(frame), 5, random);
  ivx::vector<ivx::Point2f> points;
  cv::goodFeaturesToTrack(image({61, 61, 518, 358}), points, 100, 0.01, 10);
  // The loop below reads indices 0 to 99, so fewer corners must stop the test here.
  ASSERT_EQ(points.size(), 100u);
  // Corners come back relative to the crop at (61, 61). Adding 40 leaves them relative to an
  // origin 21 pixels inside the image, the coordinates used with the reference's views.
  for (ivx::Point2f& point : points) point += ivx::Point2f(40, 40);

  for (const int variant : {1, 2}) {
    TrackedReference reference(image, points, 21, variant);
    const Tracks ours = reference.track(frame);
    Tracks theirs;
    cv::calcOpticalFlowPyrLK(reference.view(image), reference.view(frame), points, theirs.points,
                             theirs.status, theirs.errors);
    EXPECT_EQ(ours.status, theirs.status);
    int agreeing = 0;
    for (int i = 0; i < 100; ++i) agreeing += cv::norm(ours.points[i] - theirs.points[i]) < 0.02;
    // A point agrees within 0.02 pixels; variant 2 may miss on 10 of the 100, variant 1 on 2.
    EXPECT_GE(agreeing, variant == 1 ? 98 : 90) << "variant " << variant;
  }
}

}  // namespace
}  // namespace velmora::test
