/*
 * Checks the whole ORB detector: which points it finds on each level, how it thins, masks and
 * describes them, and what it does when input or memory fails. Features runs detection with
 * descriptors, detect runs detection alone, and several tests demand the same points from both.
 * Two fixed checksums pin the exact bytes of the result, so a change in rounding or order shows up
 * there.
 */
#include "kpr/features2d/orb.h"

#include <cmath>
#include <cstdlib>
#include <set>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "Modules/features2d/key_points.h"
#include "kpr/core/parallel.h"
#include "kpr/features2d/fast.h"
#include "kpr/features2d/keypoint_filter.h"
#include "kpr/imgproc/resize.h"
#include "support/host.h"
#include "support/matrices.h"

namespace velmora::test {
namespace {

ivx::ORBFeatureDetector orb_of(int features, int levels, int edge = 31, int first_level = 0) {
  return {features, 1.2f, levels, edge, first_level, 2, 0, 31};
}

struct Features {
  ivx::KeyPointList points;
  cv::Mat descriptors;

  Features(const ivx::ORBFeatureDetector& orb, const cv::Mat& image, const cv::Mat& mask = {}) {
    orb.get(image, mask, points, descriptors);
  }

  uint32_t sum() const {
    // The points' memory is viewed as a matrix of bytes, one row a point, so every field enters
    // the checksum bit for bit.
    const cv::Mat bytes(points.size(), sizeof(cv::KeyPoint), CV_8UC1, (void*)points.data());
    return checksum(plane_of<uint8_t>(bytes), checksum(plane_of<uint8_t>(descriptors)));
  }
};

ivx::KeyPointList detect(const ivx::ORBFeatureDetector& orb, const cv::Mat& image,
                         const cv::Mat& mask = {}) {
  // The list starts with one point, so a size of 1 can later show that get left it alone.
  ivx::KeyPointList points(1);
  orb.get(image, mask, points);
  return points;
}

TEST(Orb, GivesTheSameBytesOnEveryPlatformWithOrWithoutThreads) {
  const cv::Mat image = scene_matrix({400, 300});
  for (const int threads : {0, -1}) {
    ivx::setNumThreads(threads);
    EXPECT_EQ(Features(orb_of(40, 1), image).sum(), 1805788528u);
    EXPECT_EQ(Features({}, image).sum(), 3415976364u);
  }
}

TEST(Orb, SharesItsPointsAmongTheLevels) {
  Random random;
  cv::Mat image;
  ivx::resize(random_matrix({120, 100}, random), image, {}, 4, 4, ivx::INTER_NEAREST);
  add_noise(plane_of<uint8_t>(image), 4, random);
  Features features(orb_of(200, 8), image);
  std::vector<int> counts(8);
  for (cv::KeyPoint& point : features.points) {
    ++counts.at(point.octave);
    EXPECT_NEAR(point.size, 31 * std::pow(1.2, point.octave), 1e-3);
    // Detection alone leaves the angle at -1, so it is reset before the comparison below.
    point.angle = -1;
  }
  // Each level gets 1 / 1.2 of the share before it: 43.4, 36.2, 30.1 and so on, rounded. The last
  // level takes what is left of the 200, 13 rather than 12.
  EXPECT_EQ(counts, (std::vector{43, 36, 30, 25, 21, 17, 15, 13}));
  EXPECT_EQ(features.descriptors.size(), cv::Size(32, 200));
  EXPECT_EQ(fields_of(detect(orb_of(200, 8), image)), fields_of(features.points));
}

TEST(Orb, ThinsASingleLevelOnlyWhenItHasTooManyCorners) {
  Random random;
  const cv::Mat image = random_matrix({300, 260}, random);
  ivx::KeyPointList corners;
  ivx::FastKeys().detect(image, corners);
  ivx::KeyPointsFilter::removeByImageBorder(corners, image.size(), 31);
  ASSERT_GT(corners.size(), 100u * 30);
  // Asking for as many points as there are corners must keep each of them.
  EXPECT_EQ(detect(orb_of(corners.size(), 1), image).size(), corners.size());

  // With 30 the list is cut to its strongest first, which must not blind the suppression.
  for (const int features : {30, 200}) {
    const ivx::KeyPointList points = detect(orb_of(features, 1), image);
    EXPECT_GE(points.size(), 30u);
    for (const cv::KeyPoint& a : points) {
      for (const cv::KeyPoint& b : points) {
        ASSERT_TRUE(&a == &b || std::abs(a.pt.x - b.pt.x) > 15 || std::abs(a.pt.y - b.pt.y) > 15);
      }
    }
  }
}

TEST(Orb, DetectsAloneWithoutCopyingTheImageAndFindsTheSamePoints) {
  const cv::Mat image = scene_matrix({200, 160});
  for (const int edge : {0, 15, 16}) {
    const ivx::KeyPointList expected = Features(orb_of(900, 1, edge), image).points;
    EXPECT_FALSE(expected.empty());
    // The expected points are computed before this handle exists, so it bears on the detection
    // alone.
    const TestHandle small_buffer(edge == 16 ? 4096 : 0);
    EXPECT_EQ(fields_of(detect(orb_of(900, 1, edge), image)), fields_of(expected));
  }
}

TEST(Orb, HonoursAMaskOnEveryLevel) {
  const cv::Mat image = scene_matrix({320, 240});
  cv::Mat mask(image.size(), CV_8UC1, 255);
  mask.colRange(0, 160) = 0;
  for (const int first_level : {-1, 0, 1}) {
    std::set<int> octaves;
    for (const cv::KeyPoint& point :
         Features(orb_of(300, 3, 31, first_level), image, mask).points) {
      // The mask opens at 160; one pixel is allowed for scaling positions between levels.
      EXPECT_GE(point.pt.x, 159);
      EXPECT_LT(point.pt.x, 320);
      octaves.insert(point.octave);
    }
    EXPECT_EQ(octaves.size(), 3u);
  }
  Reports reports;
  EXPECT_EQ(fields_of(detect({}, image, mask.rowRange(0, 9))), fields_of(detect({}, image)));
  EXPECT_EQ(reports.take_one().line, 117);
}

TEST(Orb, DescribesGivenPointsAsItsOwn) {
  const cv::Mat image = scene_matrix({320, 240});
  const Features found(orb_of(60, 3), image);
  ivx::KeyPointList given = found.points;
  // The octave of -4 must count as the one it replaces, and the point at x = 30 is dropped for
  // lying within the edge of 31. The detector's own limits of one point and one level do not apply
  // to given points.
  given[0].octave = -4;
  given.emplace_back(30, 100, 31);
  cv::Mat descriptors;
  orb_of(1, 1).get(image, ivx::noArr(), given, descriptors, true);
  ASSERT_EQ(given.size(), found.points.size());
  EXPECT_NEAR(given.back().pt.x, found.points.back().pt.x, 1e-3);
  EXPECT_TRUE(same_matrix(descriptors, found.descriptors));
}

TEST(Orb, CopesWithOddImagesAndParameters) {
  Reports reports;
  const cv::Mat image = scene_matrix({160, 120});
  cv::Mat colour;
  cv::cvtColor(image, colour, cv::COLOR_GRAY2BGR);
  EXPECT_EQ(Features({}, colour).sum(), Features({}, image).sum());
  // These leave the list as it was.
  EXPECT_EQ(detect({}, colour).size(), 1u);
  // Without descriptors, a colour image, a first level of 1 and an empty image are each turned
  // down without a report.
  EXPECT_EQ(detect(orb_of(9, 2, 31, 1), image).size(), 1u);
  EXPECT_EQ(detect(orb_of(9, 1), cv::Mat()).size(), 1u);

  EXPECT_TRUE(Features(orb_of(9, 40), image({0, 0, 2, 2})).descriptors.empty());
  for (const int count : {0, -1}) {
    EXPECT_TRUE(detect(orb_of(count, 1), image).empty());
    EXPECT_TRUE(detect(orb_of(9, count), image).empty());
  }
  EXPECT_TRUE(reports.take().empty());

  EXPECT_FALSE(Features({9, 1.2f, 2, 0, 0, 3, 0, 1}, image).points.empty());
  EXPECT_EQ(reports.take_one().line, 1228);
}

TEST(Orb, ReportsEveryAllocationThatFails) {
  const cv::Mat image = scene_matrix({160, 120});
  const cv::Mat mask(image.size(), CV_8UC1, 255);
  const uint32_t expected = Features(orb_of(20, 2), image, mask).sum();
  const ivx::AllocFunc allocate = [](void* countdown, size_t size) {
    return (*static_cast<int*>(countdown))-- == 0 ? nullptr : std::malloc(size);
  };
  const ivx::FreeFunc release = [](void*, void* block) { return std::free(block), 0; };
  Reports reports;
  // Allocation number `failing` returns null and takes countdown below 0, so the loop goes on to
  // the next one. With three allocations, rounds 0 to 2 fail; round 3 finishes at 0, must give the
  // full result and ends the loop.
  for (int failing = 0, countdown = -1; countdown < 0; ++failing) {
    countdown = failing;
    ivx::setMemoryManager(allocate, release, &countdown);
    // The features are destroyed within this statement, so their memory is released before the
    // manager changes back.
    const uint32_t sum = Features(orb_of(20, 2), image, mask).sum();
    ivx::setMemoryManager(nullptr, nullptr, nullptr);
    if (countdown < 0) {
      EXPECT_EQ(reports.take_one().code, -997);
    } else {
      EXPECT_EQ(sum, expected);
    }
  }
}

}  // namespace
}  // namespace velmora::test
