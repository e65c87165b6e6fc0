/*
 * Aligns synthetic grey bursts whose true motions are known and measures how far the found models
 * stray from them. Most tests call Alignment::run with a handle that carries the scales, a list of
 * frames and a reference index; two call image_alignment_one_frame directly. A fresh Alignment
 * holds identity models, so equality with one shows that a run left nothing behind. The remaining
 * tests cover cancelling, independence from threads, and failing matrix or event allocation.
 */
#include "align/alignment.h"

#include <atomic>
#include <climits>
#include <cstdlib>

#include <gtest/gtest.h>

#include "align/grey_burst.h"
#include "align/image_alignment.h"
#include "support/failing_heap.h"
#include "support/failing_threads.h"
#include "support/host.h"

namespace velmora::test {
namespace {

constexpr int kWidth = 960, kHeight = 720;

// Frame 1 keeps the default, unmoved pose, which makes it the natural reference; its neighbours
// are shaken in opposite directions about the image centre.
GreyBurst shaken(int width, int height) {
  const Position centre{width / 2.0, height / 2.0};
  return {
      width,
      height,
      {Homography::shake(11.6, -7.3, 0.25, centre), {}, Homography::shake(-3.4, 12, -0.2, centre)}};
}

// Bases are built before members, so the burst exists first and handle is ready when the body sets
// the scales. Each test gets a new fixture, so changes to frames or handle do not reach the next
// one.
struct SmallBurst : GreyBurst, ::testing::Test {
  SmallBurst() : GreyBurst(shaken(320, 240)) { set_scales(handle.get(), 1, 1); }

  TestHandle handle;
};

TEST(Alignment, RecoversHandShakeAtEveryScaleWithAndWithoutACrop) {
  const Rect crop{400, 300, 900, 680};
  const struct {
    int detection, flow;
    const Rect* crop;
    double global_limit, block_limit;
  } cases[] = {{1, 1, nullptr, 0.25, 0.5}, {4, 1, nullptr, 0.25, 0.5}, {1, 1, &crop, 0.25, 0.5},
               {1, 4, nullptr, 0.25, 0.5}, {4, 4, nullptr, 0.25, 0.5}, {4, 4, &crop, 0.25, 0.5}};
  GreyBurst burst = shaken(kWidth, kHeight);
  Reports reports;
  for (const auto& c : cases) {
    const Rect area = c.crop ? crop : burst.whole();
    // The view is the crop joined with the central half and widened by 32: left is min(400, 240) -
    // 32 = 208, bottom is max(680, 540) + 32 = 712.
    const Rect view = c.crop ? Rect{208, 148, 932, 712} : area;
    for (const int side : {1, 12}) {
      SCOPED_TRACE(::testing::Message() << "case " << &c - cases << ", grid " << side);
      const TestHandle handle(8 << 20);
      set_scales(handle.get(), c.detection, c.flow);
      Alignment found(3, side);
      ASSERT_EQ(found.run(handle.get(), burst.descriptors(), 1, c.crop), kOk);
      for (const int i : {0, 2}) {
        EXPECT_LE(found.error(i, burst.motions[i], area, view),
                  side == 1 ? c.global_limit : c.block_limit);
      }
      EXPECT_EQ(found.status, std::vector<int32_t>(3, kSmallShift));
    }
  }
  EXPECT_TRUE(reports.take().empty());
}

TEST(Alignment, TheModesThatTheRoadDoesNotSelectRecoverItToo) {
  const struct {
    int detector, match, variant, detection, flow;
    double limit;
  } cases[] = {{kFastDetector, kTrackPoints, 2, 1, 1, 0.25},
               {kHarrisDetector, kTrackPoints, 1, 1, 1, 0.25},
               {kFastDetector, kMatchDescriptors, 1, 1, 1, 1},
               {kFastDetector, kMatchDescriptors, 1, 1, 4, 1}};
  GreyBurst burst = shaken(640, 480);
  ivx::Mat reference = matrix_of(burst.frames[1].luma());
  const TestHandle handle;
  for (const auto& c : cases) {
    SCOPED_TRACE(&c - cases);
    ImageAlignment alignment(nullptr, c.detection, c.flow, 1, 1);
    alignment.detector_type = c.detector;
    alignment.match_mode = c.match;
    alignment.lk_variant = c.variant;
    if (c.detector == kHarrisDetector) {
      // The preparation detects with FAST only, and otherwise takes the points that it is given.
      alignment.ref_image = reference;
      ASSERT_EQ(alignment.Image_Key_Point_Detect(reference, alignment.ref_points, ivx::noArr()),
                kOk);
    }
    ASSERT_EQ(alignment.M2D_AlignmentInit(reference, handle->pyramids[0]), kOk);

    Alignment found(1, 1);
    // The copy is needed because the array of floats is a temporary that dies at the end of this
    // statement.
    ivx::Mat working(Homography().to_floats(), true);
    ASSERT_EQ(image_alignment_one_frame(nullptr, handle.get(), &alignment, burst.frames[0].get(), 0,
                                        nullptr, found.models[0].data(), 1, nullptr, working,
                                        found.status.data(), nullptr),
              kOk);
    EXPECT_LE(found.error(0, burst.motions[0], burst.whole()), c.limit);
  }
}

// Shows the scene under another motion in a part of frame 1.
void move_part(GreyBurst& burst, const Rect& part, const Homography& motion) {
  // Both pictures have the same size, so the rectangle is the same place in each. burst.motions[1]
  // is not updated, so callers must supply the truth for the mixed frame.
  const GreyBurst other(width_of(burst.whole()), height_of(burst.whole()), {motion});
  copy_plane(other.frames[0].luma().crop(part), burst.frames[1].luma().crop(part));
}

TEST(Alignment, BlocksFollowHalvesThatMoveApartAndIgnoreAMovingObject) {
  const Homography left = Homography::shift(3, 2), right = Homography::shift(7, -1);
  const TestHandle handle;
  set_scales(handle.get(), 1, 1);
  GreyBurst burst(kWidth, kHeight, {{}, left});
  const auto errors = [&](auto truth) {
    Alignment global(2, 1), blocks(2, 12);
    EXPECT_EQ(global.run(handle.get(), burst.descriptors(), 0), kOk);
    EXPECT_EQ(blocks.run(handle.get(), burst.descriptors(), 0), kOk);
    return std::pair(global.error(1, truth, burst.whole()), blocks.error(1, truth, burst.whole()));
  };

  // The object covers 260 * 260 of 960 * 720 pixels, just under a tenth, and must not pull the
  // models off the background.
  move_part(burst, {600, 200, 860, 460}, Homography::shift(-18, 14));
  const auto [global_with_object, blocks_with_object] = errors(left);
  EXPECT_LE(global_with_object, 0.25);
  EXPECT_LE(blocks_with_object, 0.5);

  // This overwrites the object, which lay wholly right of x = 480. The halves now differ by (4,
  // -3), 5 pixels, which no single shift can satisfy.
  move_part(burst, {kWidth / 2, 0, kWidth, kHeight}, right);
  const auto [global, blocks] =
      errors([&](Position p) { return (p.x < kWidth / 2 ? left : right)(p); });
  EXPECT_LT(blocks, global / 2);
}

TEST(Alignment, FollowsAHundredPixelsAtTheQuarterScale) {
  GreyBurst burst(1280, 960, {{}, Homography::shift(100, 0)});
  const TestHandle handle;
  set_scales(handle.get(), 4, 4);
  for (const int side : {1, 12}) {
    Alignment found(2, side);
    ASSERT_EQ(found.run(handle.get(), burst.descriptors(), 0), kOk);
    EXPECT_LE(found.error(1, burst.motions[1], burst.whole()), 0.5);
    EXPECT_EQ(found.status, (std::vector<int32_t>{kSmallShift, kLargeShift}));
  }
}

TEST(Alignment, TheStatusComesFromTheFirstBlocksShift) {
  // Each axis is compared by itself and without its sign: (30, -30) is 42 pixels long but still
  // small. The limits 30 and 200 belong to the lower class.
  const struct {
    float dx, dy;
    int status;
  } cases[] = {{30, -30, kSmallShift},
               {-30.5, 0, kLargeShift},
               {0, 200, kLargeShift},
               {200.5, 0, kHugeShift},
               {0, -250, kHugeShift}};
  // Without a reference nothing is tracked, and the working model is handed out as it came.
  ImageAlignment unprepared(nullptr, 1, 1, 1, 6);
  const TestHandle handle;
  TestImage frame(8, 8);
  for (const auto& c : cases) {
    // The 36 rows are the 6 by 6 blocks. They start at 500, which would count as huge, so a status
    // taken from any row but the first would show.
    ivx::Mat working(36, kModelValues, CV_32F, 500.0f);
    working.at<float>(0, 2) = c.dx;
    working.at<float>(0, 5) = c.dy;
    Alignment found(1, 6);
    EXPECT_EQ(image_alignment_one_frame(nullptr, handle.get(), &unprepared, frame.get(), 0, nullptr,
                                        nullptr, 6, found.models[0].data(), working,
                                        found.status.data(), nullptr),
              kOk);
    EXPECT_EQ(found.status[0], c.status);
  }
}

TEST(Alignment, FlatAndTinyFramesKeepTheIdentity) {
  const struct {
    int width, height, flow;
    bool flat;
  } cases[] = {{200, 150, 1, true}, {2, 2, 1, false},   {2, 2, 4, false},
               {42, 90, 1, false},  {90, 10, 1, false}, {200, 168, 4, false}};
  const TestHandle handle;
  for (const auto& c : cases) {
    // Frames that are not flat really differ by (1, 1), so keeping the identity means that no
    // estimate was applied, not that it was correct.
    GreyBurst burst(c.width, c.height, {{}, Homography::shift(1, 1)});
    for (int i = 0; c.flat && i < 2; ++i) fill_plane(burst.frames[i].luma(), 90 + i);
    const Rect crop{0, 1, 1, 2};
    for (const int side : {1, 12}) {
      set_scales(handle.get(), side == 1 ? 1 : 4, c.flow);
      Alignment found(2, side);
      EXPECT_EQ(found.run(handle.get(), burst.descriptors(), 0, side == 1 ? &crop : nullptr), kOk);
      EXPECT_TRUE(found == Alignment(2, side)) << c.width << " x " << c.height << ", " << side;
    }
  }
}

TEST_F(SmallBurst, EveryFrameGetsTheSameModelsWhicheverWorkerTakesIt) {
  Alignment expected(3, 12);
  {
    // With no threads to be had, the run must still finish, and its models are what the later runs
    // have to equal. The scope ends here so that those runs can start threads again.
    const FailingThreads no_threads;
    ASSERT_EQ(expected.run(handle.get(), descriptors(), 1), kOk);
  }
  EXPECT_LE(expected.error(0, motions[0], whole()), 0.5);

  for (const int reference : {0, 5, 11}) {
    std::vector<Image*> burst;
    // The reference slot holds frame 1 and the others alternate between frames 0 and 2, so i % 2 *
    // 2 also finds the expected models: slot 3 holds frame 2.
    for (int i = 0; i < kMaxFrames; ++i)
      burst.push_back(frames[i == reference ? 1 : i % 2 * 2].get());
    Alignment found(kMaxFrames, 12);
    found.models[reference].clear();  // a write to it would not go unseen
    found.models[reference].shrink_to_fit();
    Poller poller;
    ASSERT_EQ(found.run(handle.get(), burst, reference, nullptr, poller.get()), kOk);
    // One poll comes first, then three for each of the 11 frames that are not the reference, 34 in
    // all.
    EXPECT_EQ(poller.polls(), 1 + 3 * 11);
    for (int i = 0; i < kMaxFrames; ++i) {
      EXPECT_TRUE(i == reference || found.models[i] == expected.models[i % 2 * 2]) << i;
    }
  }
}

TEST_F(SmallBurst, OnlyACancelBeforeTheWorkersIsTheResultButAnyStopsThem) {
  for (const int side : {1, 12}) {
    // A cancel at poll 0 comes before the workers and becomes the result. At poll 1 it stops the
    // workers, yet run returns kOk and handle->cancelled stays false.
    for (const int first : {0, 1}) {
      handle->cancelled = false;
      Poller poller(first);
      Alignment found(3, side);
      EXPECT_EQ(found.run(handle.get(), descriptors(), 1, nullptr, poller.get()),
                first == 0 ? kCancelled : kOk);
      EXPECT_EQ(handle->cancelled, first == 0);
      EXPECT_TRUE(found == Alignment(3, side));
    }
  }
}

TEST_F(SmallBurst, BadArgumentsALoneFrameAndThePreprocessSwitchAlignNothing) {
  Alignment found(3, 1);
  EXPECT_EQ(found.run(handle.get(), descriptors(), 3), kInvalidArgument);
  EXPECT_EQ(found.run(handle.get(), {frames[0].get()}, 0), kOk);
  handle->preprocess_on = true;
  // The leftover levels show that the switch still empties this pyramid although no frame is
  // aligned.
  handle->pyramids[7].resize(3);
  EXPECT_EQ(found.run(handle.get(), descriptors(), 1), kOk);
  EXPECT_TRUE(handle->pyramids[7].empty());
  // The switch is still on, so a missing plane has to be refused before the switch can end the
  // call with kOk.
  frames[1]->plane[0] = nullptr;
  EXPECT_EQ(found.run(handle.get(), descriptors(), 1), kInvalidArgument);
  EXPECT_TRUE(found == Alignment(3, 1));
}

TEST_F(SmallBurst, AnyMatrixThatCannotBeHadFailsTheCall) {
  // The request that finds the counter at 0 fails, and later ones succeed again. Workers may
  // allocate at the same time, hence the atomic.
  const auto fail_at_zero = [](void* countdown, size_t size) {
    return (*static_cast<std::atomic<int>*>(countdown))-- == 0 ? nullptr : std::malloc(size);
  };
  const auto release = [](void*, void* block) { return std::free(block), 0; };
  Reports reports;
  for (const int side : {1, 12}) {
    set_scales(handle.get(), 1, side == 1 ? 4 : 1);
    std::atomic<int> countdown = -1;
    // Each pass fails a later allocation. If a run makes 5, nth 0 to 4 leave the counter negative
    // and expect kOutOfMemory, while nth 5 leaves it at 0, expects kOk and ends the loop. Starting
    // at -1 lets the first pass in.
    for (int nth = 0; countdown < 0; ++nth) {
      countdown = nth;
      ivx::setMemoryManager(fail_at_zero, release, &countdown);
      const int result =
          Alignment(2, side).run(handle.get(), {frames[1].get(), frames[0].get()}, 0);
      ivx::setMemoryManager(nullptr, nullptr, nullptr);
      EXPECT_EQ(result, countdown < 0 ? kOutOfMemory : kOk) << "allocation " << nth;
    }
  }
}

TEST_F(SmallBurst, AMissingEventFailsTheCall) {
  int last = 0;
  {
    // A limit that is not reached turns this heap into a counter; the second run then fails the
    // last event that this one requested.
    const FailingHeap none(HeapRequests::kEvents, INT_MAX);
    ASSERT_EQ(Alignment(3, 1).run(handle.get(), descriptors(), 1), kOk);
    last = none.attempts() - 1;
  }
  const FailingHeap queue(HeapRequests::kEvents, last);
  EXPECT_EQ(Alignment(3, 1).run(handle.get(), descriptors(), 1), kEventFailed);
}

}  // namespace
}  // namespace velmora::test
