/*
 * Runs key point matching from reference to frame and checks the pairs that come out against a
 * known shift. pair_up does the steps in the order they need, which is to prepare the reference,
 * follow or match its points in the frame, and scale both ends to full resolution. Other tests cut
 * memory, events or threads short and expect either the same pairs or an error code that says what
 * was missing. The last ones call single steps with points and descriptors made by hand.
 */
#include "align/key_points/matching.h"

#include <gtest/gtest.h>

#include "align/flow/pyrdown_opt.h"
#include "align/matrices.h"
#include "context/context.h"
#include "support/failing_heap.h"
#include "support/failing_threads.h"
#include "support/host.h"

namespace velmora::test {
namespace {

using Points = ivx::vector<ivx::Point2f>;

// Entry i of reference and entry i of frame show the same spot. Both lists stay empty when
// preparing the reference fails.
struct Pairs {
  int result = kOk;
  Points reference;  // both at full resolution
  Points frame;

  int count_moved_by(ivx::Point2f shift, double tolerance) const {
    int count = 0;
    for (size_t i = 0; i < frame.size(); ++i) {
      count += cv::norm(frame[i] - reference[i] - shift) <= tolerance;
    }
    return count;
  }
};

Pairs pair_up(KeyPointsMatching& matching, ivx::Mat reference, ivx::Mat frame,
              ivx::vector<ivx::Mat> pyramid = {}) {
  // With the Harris detector the reference points are set here, before M2D_AlignmentInit. Only
  // tracking at detection scale 4 gets a reduced image, and every other case gets the full one.
  if (matching.detector_type == kHarrisDetector) {
    ivx::Mat target;
    if (matching.detect_scale == 4 && matching.match_mode == kTrackPoints) {
      opt_gaussian_down4(reference, target);
    } else {
      target = reference;
    }
    matching.ref_image = reference;
    matching.Image_Key_Point_Detect(target, matching.ref_points, matching.ref_descriptors);
  }
  Pairs pairs;
  pairs.result = matching.M2D_AlignmentInit(reference, pyramid);
  EXPECT_EQ(matching.ref_prepared, pairs.result == kOk);
  if (pairs.result != kOk) return pairs;

  Points points;
  ivx::Mat descriptors;
  ivx::vector<ivx::DescMatch> matches;
  pairs.result = matching.Image_Key_Point_Track(frame, pyramid, points, descriptors, matches);
  for (const ivx::DescMatch& match : matches) {
    // trainIdx counts reference points and queryIdx frame points, both at flow resolution: a scale
    // of 4 turns 30.5 into 122. A wrong index makes at() throw instead of reading past the end.
    pairs.reference.push_back(matching.ref_points.at(match.trainIdx) * matching.flow_scale);
    pairs.frame.push_back(points.at(match.queryIdx) * matching.flow_scale);
  }
  return pairs;
}

// Two windows on one scene.
struct ShiftedPair {
  // A scene point (x, y) lies at (x - 9, y) in the reference and at (x, y - 6) in the frame, which
  // makes the motion (9, -6).
  static inline const ivx::Point kShift{9, -6};

  ShiftedPair(int width, int height) : scene(scene_matrix(width + 9, height + 6)) {
    reference = scene({9, 0, width, height}).clone();
    frame = scene({0, 6, width, height}).clone();
  }

  ivx::Mat scene, reference, frame;
};

TEST(KeyPointsMatching, GivesPairsAtFullResolutionInEveryMode) {
  const ShiftedPair burst(640, 480);
  Reports reports;
  const int modes[][3] = {{kFastDetector, kTrackPoints, 1},
                          {kFastDetector, kTrackPoints, 2},
                          {kFastDetector, kMatchDescriptors, 1},
                          {kHarrisDetector, kTrackPoints, 1},
                          {kHarrisDetector, kMatchDescriptors, 1}};
  for (const auto& [detector, mode, variant] : modes) {
    for (const auto& [detection, flow] : {std::pair{1, 1}, {4, 1}, {1, 4}, {4, 4}}) {
      KeyPointsMatching matching(nullptr, detection, flow);
      matching.detector_type = detector;
      matching.match_mode = mode;
      matching.lk_variant = variant;
      const Pairs pairs = pair_up(matching, burst.reference, burst.frame);
      // The tolerance is a quarter of a pixel at flow resolution, so one whole pixel at scale 4.
      const int good = pairs.count_moved_by(burst.kShift, 0.25 * flow);
      EXPECT_EQ(pairs.result, kOk);
      EXPECT_GE(good, std::max<int>(100, 0.9 * pairs.frame.size()))
          << "detector " << detector << ", mode " << mode << ", variant " << variant << ", scales "
          << detection << " and " << flow;
    }
  }
  EXPECT_TRUE(reports.take().empty());
}

TEST(KeyPointsMatching, FindsNoPairsAndNoFaultInSmallOrFlatFrames) {
  Reports reports;
  // A margin of 21 on each side uses up 42 pixels at flow resolution, so 42 at scale 1 and 168 at
  // scale 4 leave nothing to track in. The 43 further down leaves one pixel.
  const int cases[][3] = {{2, 2, 1},  {2, 2, 4},     {42, 300, 1}, {300, 42, 1},
                          {8, 90, 4}, {168, 200, 4}, {200, 168, 4}};
  for (const auto& [width, height, scale] : cases) {
    const ivx::Mat image = random_matrix(width, height);
    KeyPointsMatching matching(nullptr, scale, scale);
    const Pairs pairs = pair_up(matching, image, image);
    EXPECT_EQ(pairs.result, kOk);
    EXPECT_TRUE(pairs.frame.empty());
  }
  for (const int mode : {kTrackPoints, kMatchDescriptors}) {
    const ivx::Mat flat(100, 100, CV_8U, 77);
    KeyPointsMatching matching(nullptr, 1, 1);
    matching.match_mode = mode;
    const Pairs pairs = pair_up(matching, flat, flat);
    EXPECT_EQ(pairs.result, kOk);
    EXPECT_TRUE(pairs.frame.empty());
    // Tracking still gets 200 points on a flat image and must lose them all, while matching
    // descriptors has none to begin with.
    EXPECT_EQ(matching.ref_points.size(), mode == kTrackPoints ? 200u : 0u);
  }
  // Levels of a single pixel.
  KeyPointsMatching matching(nullptr, 1, 1);
  EXPECT_EQ(pair_up(matching, random_matrix(43, 44), random_matrix(43, 44)).result, kOk);
  EXPECT_EQ(pair_up(matching, random_matrix(44, 43), ivx::Mat(43, 44, CV_8U, 255)).result, kOk);
  EXPECT_TRUE(reports.take().empty());

  KeyPointsMatching unprepared(nullptr, 1, 1);
  EXPECT_EQ(pair_up(unprepared, {}, {}).result, kInvalidArgument);
}

TEST(KeyPointsMatching, GivesTheSamePairsOrSaysWhatWasMissing) {
  const ShiftedPair burst(360, 352);
  Reports reports;
  const auto run = [&](void* memory, int flow, int mode, ivx::vector<ivx::Mat> pyramid = {}) {
    KeyPointsMatching matching(memory, 4, flow);
    matching.max_points = 12;
    matching.match_mode = mode;
    return pair_up(matching, burst.reference, burst.frame, std::move(pyramid));
  };
  for (const auto& [flow, mode] :
       {std::pair{1, kTrackPoints}, {4, kTrackPoints}, {1, kMatchDescriptors}}) {
    const Points expected = run(nullptr, flow, mode).frame;
    ASSERT_FALSE(expected.empty());
    // The size grows by an eighth, as in 8192, 9216, 10368, until a run fits. Each run before that
    // must say kOutOfMemory rather than give fewer pairs. The loop has no upper limit, so a run
    // that never fits would keep it going.
    for (int size = 1 << 13;; size += size / 8) {
      const TestHandle handle(size, size);
      const Pairs pairs = run(handle->memory, flow, mode);
      if (pairs.result == kOutOfMemory) continue;
      EXPECT_EQ(pairs.result, kOk);
      EXPECT_EQ(pairs.frame, expected);
      break;
    }
  }

  const Points expected = run(nullptr, 1, kTrackPoints).frame;
  int missing_events = 0;
  for (int n = 0;; ++n) {
    // Request n is made to fail. The call either says so or copes and gives the same pairs, and
    // the loop ends once a run makes too few requests to reach n.
    const FailingHeap failing(HeapRequests::kEvents, n, n);
    const Pairs pairs = run(nullptr, 1, kTrackPoints);
    missing_events += pairs.result == kEventFailed;
    EXPECT_TRUE(pairs.result == kEventFailed || pairs.frame == expected);
    if (failing.attempts() <= n) break;
  }
  EXPECT_EQ(missing_events, 4);

  const FailingThreads failing;
  // A 360 by 352 frame less 42 halves to 159 by 155, and 42 more make room for padding. Copies of
  // a matrix share its pixels, so nonzero ones show afterwards that the level was written into
  // this buffer.
  const ivx::Mat lent(155 + 42, 159 + 42, CV_8U, ivx::Scalar(0));
  EXPECT_EQ(run(nullptr, 1, kTrackPoints, {{}, lent}).frame, expected);
  EXPECT_GT(cv::countNonZero(lent), 0);
  EXPECT_TRUE(std::ranges::all_of(reports.take(), [](auto& r) { return r.code == ivx::StsNoMem; }));
}

TEST(KeyPointsMatching, TellsAShortageWhileTrackingFromALostFrame) {
  ShiftedPair burst(360, 352);
  Reports reports;
  for (const int flow : {1, 4}) {
    KeyPointsMatching matching(nullptr, 1, flow);
    ivx::vector<ivx::Mat> pyramid;
    ASSERT_EQ(matching.M2D_AlignmentInit(burst.reference, pyramid), kOk);
    // Created only after the reference is prepared, so that the shortage strikes while tracking.
    const TestHandle handle(1 << 13);
    Points points;
    ivx::vector<ivx::DescMatch> matches;
    EXPECT_EQ(matching.image_optical_flow_match(burst.frame, pyramid, points, matches),
              kOutOfMemory);
    // pyramid is declared before handle and outlives it, so whatever tracking stored there is
    // released while the handle still exists.
    pyramid.clear();
  }
}

TEST(KeyPointsMatching, MatchesGivenDescriptorsWithinTheGate) {
  KeyPointsMatching matching(nullptr, 1, 1);
  matching.ref_points = {{10.9f, 20.2f}, {500, 500}};
  matching.ref_descriptors = random_matrix(32, 2);
  // The likest row lies 101 pixels away, and the next 100.
  Points points{{111, 20}, {500, 500}, {110.5f, 20}};
  ivx::Mat frame, descriptors;
  for (const int row : {0, 1, 0}) descriptors.push_back(matching.ref_descriptors.row(row));
  // Flips three bits, so row 2 is at distance 3 from the first reference row, while row 0 equals
  // it. Row 2 must still win: in whole pixels it is 110 - 10 = 100 away, within the gate, and row
  // 0 is 101 away.
  descriptors.at<uint8_t>(2, 31) ^= 7;

  ivx::vector<ivx::DescMatch> matches(5);
  ASSERT_EQ(matching.image_brief_match(frame, points, descriptors, matches), kOk);
  ASSERT_EQ(matches.size(), 2u);
  EXPECT_EQ(std::tuple(matches[0].queryIdx, matches[0].trainIdx, matches[0].distance),
            std::tuple(2, 0, 3.0f));
  points.pop_back();
  EXPECT_EQ(matching.image_brief_match(frame, points, descriptors, matches), kInvalidArgument);
}

TEST(KeyPointsMatching, HarrisHelpersFindTheCornersOfSquares) {
  ivx::Mat image(120, 120, CV_8U);
  paint(plane_of<uint8_t>(image),
        [](int x, int y) { return x % 40 / 14 == 1 && y % 40 / 14 == 1 ? 200 : 20; });
  const auto near_a_corner = [](ivx::Point2f point) {
    // The squares cover pixels 14 to 27 of every 40, so their edges lie at 13.5 and 27.5, which is
    // 20.5 less or plus 7.
    const auto near = [](float v) { return std::abs(std::abs(std::fmod(v, 40) - 20.5) - 7) < 2; };
    return near(point.x) && near(point.y);
  };
  KeyPointsMatching matching(nullptr, 1, 1);
  Points points{{11, 57.5f}, {-50, 3}};
  ASSERT_EQ(matching.get_accu_harris(image, points, 9), kOk);
  EXPECT_TRUE(near_a_corner(points[0])) << points[0];
  EXPECT_EQ(points[1], ivx::Point2f(-50, 3));

  points.clear();
  ASSERT_EQ(matching.detect_harr_inblock(image, points, 14), kOk);
  EXPECT_EQ(points.size(), 18u);
  EXPECT_TRUE(std::ranges::all_of(points, near_a_corner));
  // The third column of squares starts at 94, so this shows that the blocks reach the right-hand
  // end of the image.
  EXPECT_GT(points.back().x, 82);
  ivx::Mat sliver = image.rowRange(0, 2);
  EXPECT_EQ(matching.detect_harr_inblock(sliver, points, 14), kOk);
}

}  // namespace
}  // namespace velmora::test
