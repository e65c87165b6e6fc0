/*
 * Compares the cached tracker with a plain one that recomputes every sample and sum, and demands
 * equal results to the last bit. The plain form walks from the smallest level to the largest,
 * refines the point on each, and hands its estimate down. It reads from pyramids built on the same
 * views that the real tracker gets, so the padding agrees too. The remaining tests cover starting
 * guesses, ready-made levels, refused arguments and sums too large for 32 bits.
 */
#include <cfloat>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "align/flow/pyramid.h"
#include "align/flow/reference_pyramid.h"
#include "align/flow/tracked_reference.h"
#include "align/matrices.h"
#include "support/host.h"

namespace velmora::test {
namespace {

using ivx::Point2f;
using Levels = ivx::vector<ivx::Mat>;

Point2f floor_of(Point2f point) { return {std::floor(point.x), std::floor(point.y)}; }

// The whole tracker without caches or vectors, on pyramids with whole derivative images.
struct PlainTracker {
  int side;
  // True for variant 2, which puts the reference window on whole pixels and adds up in integers.
  bool integer;
  // Holds the image of a level at 2 * level and its derivatives right after, while frame holds
  // images alone.
  Levels reference = {};
  Levels frame = {};

  // Blends four neighbours with weights that add up to exactly 16384, the last being what the
  // others leave: fractions 0.5 and 0.25 give 6144, 6144, 2048 and 2048. A shift of 14 removes
  // that scale. A shift of 9 leaves pixels 32 times too large, which matches the factor of 32 in
  // the derivatives and so cancels out in the step.
  template <class T>
  int sample(const ivx::Mat& image, Point2f corner, int x, int y, int channel, int shift) const {
    const ivx::Point origin = floor_of(corner);
    const float a = corner.x - origin.x, b = corner.y - origin.y;
    const int w00 = (1 - a) * 16384 * (1 - b) + 0.5f, w01 = a * 16384 * (1 - b) + 0.5f;
    const int w10 = b * ((1 - a) * 16384) + 0.5f;
    const int right = image.channels(), below = image.step1();
    const T* p = image.ptr<T>() + (origin.y + y) * below + (origin.x + x) * right + channel;
    return (p[0] * w00 + p[right] * w01 + p[below] * w10 +
            p[below + right] * (16384 - w00 - w01 - w10) + (1 << (shift - 1))) >>
           shift;
  }

  template <class Product>
  float sum(Product product) const {
    float s[4] = {};
    int64_t rest = 0;
    for (int y = 0; y < side; ++y) {
      for (int x = 0; x < side; ++x) {
        // Float sums depend on the order of adding, so these columns must go through four separate
        // sums for the last bit to agree. A window of 21 puts 16 columns here and 5 in rest, and
        // one of 3 puts them all in rest.
        if (!integer && x < side / 8 * 8) {
          s[x % 4] += product(x, y);
        } else {
          rest += product(x, y);
        }
      }
    }
    return (s[0] + s[1] + s[2] + s[3] + rest) / (1 << 20);
  }

  // Moves q from its starting estimate; false where that would lose the point at level 0.
  bool refine(int level, Point2f p, Point2f& q) const {
    // The forms differ for even windows: a side of 12 gives 5.5 in the integer form, and 16 gives
    // 7 in the other.
    const float reach = integer ? (side - 1) * 0.5f : (side - 1) >> 1;
    const Point2f half(reach, reach);
    // A corner may lie from -side up to, but not at, cols. The furthest column read is then cols +
    // side - 1, the last of the padding, so sample stays inside the buffer.
    const cv::Rect2f allowed(-side, -side, frame[level].cols + side, frame[level].rows + side);
    if (!allowed.contains(p - half)) return false;
    const Point2f at = integer ? floor_of(p - half) : p - half;
    const auto gradient = [&](int x, int y, int axis) {
      return sample<int16_t>(reference[2 * level + 1], at, x, y, axis, 14);
    };
    const auto moment = [&](int u, int v) {
      return sum([&](int x, int y) { return gradient(x, y, u) * gradient(x, y, v); });
    };
    const float a11 = moment(0, 0), a12 = moment(0, 1), a22 = moment(1, 1);
    const float det = a11 * a22 - a12 * a12;
    // The smaller eigenvalue is half of a11 + a22 less this spread: 4 and 1 with a12 = 0 give (5 -
    // 3) / 2 = 1. It is judged per pixel of the window, and a flat window returns here, before the
    // division by det.
    const double spread = std::hypot(a11 - a22, 2 * a12);
    if ((a11 + a22 - spread) / (2 * side * side) < 1e-4f || det < FLT_EPSILON) return false;

    Point2f corner = q - half, before;
    for (int j = 0; j < 30; ++j) {
      if (!allowed.contains(corner)) return false;
      const bool whole = integer && level > 0;
      const auto mismatch = [&](int axis) {
        return sum([&](int x, int y) {
          return (sample<uint8_t>(frame[level], whole ? floor_of(corner) : corner, x, y, 0, 9) -
                  sample<uint8_t>(reference[2 * level], at, x, y, 0, 9)) *
                 gradient(x, y, axis);
        });
      };
      const float b1 = mismatch(0), b2 = mismatch(1);
      Point2f step = Point2f(a12 * b2 - a22 * b1, a12 * b1 - a11 * b2) * (1 / det);
      if (whole) step = {std::round(step.x), std::round(step.y)};
      corner += step;
      q = corner + half;
      if (!integer && step.ddot(step) <= 0.01 * 0.01) break;
      // Two steps that cancel mean that the point swings between two places, so it is put halfway:
      // after 0.1 and -0.1 it ends at 0.05. Two zero steps also end here, which is how the integer
      // form stops early.
      if (j > 0 && std::abs(step.x + before.x) < 0.01 && std::abs(step.y + before.y) < 0.01) {
        q -= step * 0.5f;
        break;
      }
      before = step;
    }
    return true;
  }

  std::pair<Point2f, bool> track(Point2f point) const {
    Point2f q;
    bool found = false;
    for (int top = frame.size() - 1, level = top; level >= 0; --level) {
      const Point2f p = point / static_cast<float>(1 << level);
      // The integer form measures motion from the floored point one level up: p = 41 and q = 23.5
      // give 41 + 2 * (23.5 - 20) = 48, where doubling gives 47.
      q = level == top ? p : integer ? p + 2 * (q - floor_of(p * 0.5f)) : 2 * q;
      // Each level overwrites found, so level 0 alone decides. A loss higher up just passes the
      // estimate on as it stands.
      found = refine(level, p, q);
    }
    return {q, found};
  }
};

TEST(Tracker, EqualsItsPlainFormToTheLastBit) {
  const ivx::Mat image = scene_matrix(230, 220) * 0.8 + random_matrix(230, 220) * 0.1;
  const ivx::Mat frame = scene_matrix(230, 220, Homography::shift(4.3, -2.6)) * 0.8 + 12;
  for (const auto& [side, variant] :
       {std::pair{21, 1}, {21, 2}, {3, 1}, {7, 2}, {16, 1}, {12, 2}}) {
    const ivx::Size inner = image.size() - ivx::Size(2 * side, 2 * side);
    // With a window of 21, the point at -11 has its corner exactly at -21, which is still allowed,
    // while -12 puts it at -22, outside.
    ivx::vector<Point2f> points{{0, 0}, {-11, 50}, {-12, 50}, {90, -500}, ivx::Point(inner)};
    points.emplace_back(inner.width + 9.75f, inner.height + 9.75f);
    Random random(side);
    for (int i = 0; i < 11; ++i) {
      points.emplace_back(random.between(0, 700) / 4.0f, random.between(0, 700) / 4.0f);
    }

    TrackedReference reference(image, points, side, variant);
    const Tracks tracks = reference.track(frame);
    PlainTracker plain{side, variant == 2};
    const ivx::Size window(side, side);
    ivx::buildOpticalFlowPyramid(reference.view(image), plain.reference, window, 3, true, 4, 1,
                                 true);
    ivx::buildOpticalFlowPyramid(reference.view(frame), plain.frame, window, 3, false, 4, 1, true);
    ASSERT_EQ(tracks.points.size(), points.size());
    for (size_t i = 0; i < points.size(); ++i) {
      EXPECT_EQ(std::pair(tracks.points[i], tracks.status[i] == 1), plain.track(points[i]))
          << "window " << side << ", variant " << variant << ", point " << points[i];
    }
  }
}

TEST(Tracker, StartsFromGuessesAndGivesEigenvalues) {
  ivx::Mat wide;
  cv::blur(random_matrix(200, 100), wide, {3, 3});
  wide({0, 60, 200, 40}) = 128;
  const ivx::vector<Point2f> points{{20, 10}, {20, 55}, {-40, 10}, {25, 12}};
  // The frame shows the scene 40 pixels further right, so (20, 10) should end near (60, 10).
  // Errors start at -1 to prove that a 0 was really written for the lost points.
  const Tracks guesses{{{60.6f, 9.5f}, {60, 55}, {0, 10}, {900, 12}}, {}, {-1, -1, -1, -1}};
  for (const int variant : {1, 2}) {
    TrackedReference reference(wide.colRange(40, 200).clone(), points, 21, variant);
    const Tracks tracks =
        reference.track(wide.colRange(0, 160).clone(), 0,
                        ivx::OPTFLOW_USE_INITIAL_FLOW | ivx::OPTFLOW_LK_GET_MIN_EIGENVALS, guesses);
    // Found, flat, outside the reference, and guessed outside the frame.
    EXPECT_EQ(tracks.status, (ivx::vector<uint8_t>{1, 0, 0, 0}));
    EXPECT_LT(cv::norm(tracks.points[0] - Point2f(60, 10)), 0.02);
    EXPECT_GT(tracks.errors[0], 0.01);
    EXPECT_EQ(tracks.errors[1], 0);
    EXPECT_EQ(tracks.errors[2], 0);
  }
}

TEST(Tracker, TakesTheReferencesLevelsFromAListThatHoldsThem) {
  const ivx::Mat image = scene_matrix(240, 240);
  // found starts from noise, so its caches can match only if the levels in the list replace what
  // was there.
  TrackedReference expected(image, {{60.5f, 90.25f}}),
      found(random_matrix(240, 240), {{60.5f, 90.25f}});
  ivx::vector<ivx::Mat> levels;
  ASSERT_EQ(ivx::buildOpticalFlowPyramid(found.view(image), levels, {21, 21}, 3, false, 4, 1, true),
            3);
  ivx::Mat no_image;
  ASSERT_EQ(buildOpticalFlowPyramid_keypoint_mat(nullptr, no_image, found.track_points, 3, {21, 21},
                                                 found.window_cache, found.gradient_cache,
                                                 found.matrix_cache, found.det_cache.data(),
                                                 found.min_eig_cache.data(), levels, 1, 4, 1, true),
            kOk);
  EXPECT_TRUE(same_pixels(found.window_store.plane(), expected.window_store.plane()));
  EXPECT_TRUE(same_pixels(found.det_cache.plane(), expected.det_cache.plane()));
}

TEST(Tracker, TracksNothingAfterAFailedCheckAndNoLevelWithoutCaches) {
  const ivx::Mat image = scene_matrix(160, 160);
  TrackedReference reference(image, {{60, 60}}, 3);
  Reports reports;
  EXPECT_EQ(reference.track(image, 9).points, reference.track_points);
  EXPECT_EQ(reference.track(image, -1).status, ivx::vector<uint8_t>{0});
  EXPECT_EQ(reports.take_one().line, 819);
  EXPECT_EQ(reference.track(image, 3, ivx::OPTFLOW_USE_INITIAL_FLOW).status,
            ivx::vector<uint8_t>{0});
  EXPECT_EQ(reports.take_one().line, 837);

  reference.track_points.clear();
  // With no points to track, entries left by an earlier call must be cleared, and this is no fault
  // to report.
  EXPECT_TRUE(reference.track(image, 3, 0, {{{1, 1}}, {1}, {1}}).points.empty());
  EXPECT_TRUE(reports.take().empty());
}

TEST(Tracker, SumsATallWindowBeyond32Bits) {
  const ivx::Size size(9, 201);
  ivx::Mat image = ivx::Mat::zeros(size, CV_8U),
           derivatives(size, CV_16SC2, cv::Scalar(4080, -4080));
  ivx::Mat window(size, CV_16S), gradient(size, CV_16SC2), matrix(2, 2, CV_32F);
  ivx::Point2f centre(4, 100);
  point_data_A_NS(window, gradient, matrix, centre, image, derivatives, size);
  // 4080 * 4080 * 1809 is about 3.0e10, beyond 32 bits, so the expected value is worked out in
  // double before it becomes a float.
  const auto sum = static_cast<float>(4080.0 * 4080 * size.area());
  EXPECT_EQ(cv::Matx22f(matrix), cv::Matx22f(sum, -sum, -sum, sum));
}

}  // namespace
}  // namespace velmora::test
