#include <gtest/gtest.h>
#include <opencv2/features2d.hpp>
#include <opencv2/imgproc.hpp>

#include "Modules/features2d/key_points.h"
#include "kpr/features2d/fast.h"
#include "kpr/features2d/orb.h"
#include "kpr/features2d/orb_descriptor.h"
#include "support/matrices.h"

namespace velmora::test {
namespace {

cv::Mat noisy_scene() {
  Random random;
  cv::Mat image = scene_matrix({403, 301});
  add_noise(plane_of<uint8_t>(image), 5, random);
  return image;
}

TEST(FeaturesOracle, FastEqualsOpenCvs) {
  const cv::Mat image = noisy_scene();
  for (const int threshold : {5, 20}) {
    for (const bool suppress : {false, true}) {
      ivx::KeyPointList ours, theirs;
      ivx::FastKeys{threshold, suppress}.detect(image, ours);
      cv::FAST(image, theirs, threshold, suppress, cv::FastFeatureDetector::TYPE_9_16);
      EXPECT_GT(ours.size(), 100u);
      EXPECT_EQ(fields_of(ours), fields_of(theirs));
    }
  }
}

// Unrelated descriptors differ in about half of their bits; only the blurs differ here.
TEST(FeaturesOracle, DescriptorsAreCloseToOpenCvs) {
  cv::setNumThreads(0);  // the thread sanitizer cannot see into its pool
  const cv::Mat image = noisy_scene();
  for (const auto& [wta_k, patch_size] : {std::pair(2, 31), {3, 31}, {4, 31}, {2, 25}}) {
    ivx::KeyPointList points;
    cv::Mat ours, theirs;
    const ivx::ORBFeatureDetector orb(200, 1.2f, 1, 32, 0, wta_k, 0, patch_size);
    orb.get(image, ivx::noArr(), points, ours);
    cv::ORB::create(200, 1.2f, 1, 31, 0, wta_k, cv::ORB::HARRIS_SCORE, patch_size)
        ->compute(image, points, theirs);
    ASSERT_EQ(ours.size(), theirs.size());
    EXPECT_LT(cv::norm(ours, theirs, cv::NORM_HAMMING) / ours.rows, 24);

    // With OpenCV's blur, all that is left is the rounding of the turned pattern.
    cv::Mat blurred;
    cv::GaussianBlur(image, blurred, {7, 7}, 2);
    std::vector<cv::Point> pattern;
    orb.buildPartterns(pattern);
    ivx::get_desc(blurred, points, ours, pattern, 32, wta_k, ivx::noArr());
    EXPECT_LT(cv::norm(ours, theirs, cv::NORM_HAMMING) / ours.rows, 2);
  }
}

}  // namespace
}  // namespace velmora::test
