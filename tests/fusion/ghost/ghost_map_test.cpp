#include "fusion/ghost/ghost_map.h"

#include <cmath>

#include "context/context.h"
#include "fusion/ghost/frame_mask.h"
#include "platform/progress.h"
#include "platform/result.h"
#include "support/failing_heap.h"
#include "support/failing_threads.h"
#include "support/host.h"
#include "support/images.h"
#include "support/scene.h"

namespace velmora::test {
namespace {

constexpr int kPlenty = 1 << 20;

using Words = TestPlane<uint16_t>;

// Shaken, noisy frames, each with its own pitches, and their map.
struct Burst {
  Burst(int width, int height, int count, int reference_frame,
        uint32_t format = VELMORA_FORMAT_NV12)
      : reference(reference_frame), words(width, height, 2) {
    Random random;
    for (int i = 0; i < count; ++i) {
      const int step = i - reference;
      const auto motion =
          Homography::shake(1.3 * step, -0.9 * step, 0.2 * step, {width / 2., height / 2.});
      TestImage& frame = frames.emplace_back(width, height, format, 3 * i);
      render_scene(*frame, motion.inverse());
      add_noise(*frame, 5, random);
      models.push_back(motion.to_floats());
    }
  }

  // Puts an object into one frame, at a place of the reference: in luma, or in the last chroma.
  void add_object(int frame, const Rect& place, bool in_luma) {
    const auto motion = Homography::from_floats(models[frame].data());
    const Position corner = motion({1. * place.left, 1. * place.top});
    const int left = std::lround(corner.x), top = std::lround(corner.y);
    const Planes planes(
        view_of(*frames[frame], {left, top, left + width_of(place), top + height_of(place)}));
    const int index = in_luma ? 0 : planes.count() - 1, channels = planes.channels(index);
    const Plane<uint8_t> plane = planes[index];
    paint(plane, [&](int x, int y) {
      const int old = plane.row(y)[x];
      return x % channels < channels - 1 ? old : in_luma ? 255 : 0;
    });
  }

  int run(Context* context, std::optional<Rect> crop = {}, Progress* progress = nullptr) {
    std::vector<Image*> images;
    std::vector<float*> matrices;
    for (TestImage& frame : frames) images.push_back(frame.get());
    for (auto& model : models) matrices.push_back(model.data());
    fill_plane(words.plane(), 0);
    Image map = grey_image(
        {reinterpret_cast<uint8_t*>(words.data()), words.width(), words.height(), words.pitch()});
    Image* maps[] = {has_map ? &map : nullptr};
    context->crop_active = crop.has_value();
    context->cancelled = false;
    return CalcGhostMap(context, images.data(), images.size(), reference, matrices.data(), 16, maps,
                        crop ? &*crop : nullptr, progress);
  }

  int reference;
  bool has_map = true;
  std::vector<TestImage> frames;
  std::vector<std::array<float, 9>> models;
  Words words;
};

bool within(const Rect& rect, int margin, int x, int y) {
  return x >= rect.left - margin && x < rect.right + margin && y >= rect.top - margin &&
         y < rect.bottom + margin;
}

TEST(GhostMap, AnObjectInOneFrameSetsThatFramesBitAlone) {
  struct Case {
    std::optional<Rect> crop;
    bool big_zoom;
  };
  // All crops but the first are small enough for big-zoom mode. It serves those near the centre.
  const Case cases[] = {{{}, false},
                        {Rect{101, 41, 300, 200}, false},
                        {Rect{157, 117, 243, 182}, true},
                        {Rect{132, 108, 222, 176}, true},
                        {Rect{178, 128, 268, 192}, true},
                        {Rect{131, 108, 222, 176}, false},
                        {Rect{178, 128, 268, 193}, false},
                        {Rect{0, 0, 90, 70}, false},
                        {Rect{310, 0, 400, 70}, false},
                        {Rect{0, 230, 90, 300}, false},
                        {Rect{310, 230, 400, 300}, false}};
  for (const uint32_t format : {VELMORA_FORMAT_I420, VELMORA_FORMAT_NV12}) {
    const Burst still(400, 300, 4, 1, format);
    for (const Case& c : cases) {
      const Rect area = c.crop.value_or(Rect{0, 0, 400, 300});
      SCOPED_TRACE(::testing::Message() << format << " at " << area.left << ", " << area.top);
      const int x = (area.left + area.right) / 2, y = (area.top + area.bottom) / 2;
      const Rect bright{x - 30, y - 20, x - 10, y}, coloured{x + 10, y, x + 30, y + 20};
      Burst burst = still;
      burst.add_object(0, bright, true);
      burst.add_object(3, coloured, false);
      const TestHandle handle(kPlenty);
      ASSERT_EQ(burst.run(handle.get(), c.crop), kOk);
      EXPECT_EQ(handle->big_zoom, c.big_zoom);
      EXPECT_TRUE(burst.words.padding_intact());

      // Next to an object, and where some frame does not see the scene, its bit may be set.
      EXPECT_TRUE(follows(burst.words.plane(), [&](int column, int row) {
        const int found = burst.words.at(column, row);
        if (!within(area, 0, column, row)) return 0;
        if (!within({0, 0, 400, 300}, -12, column, row)) return found & 0b1101;
        if (within(bright, 10, column, row)) return within(bright, 0, column, row) ? 1 : found & 1;
        if (within(coloured, 10, column, row))
          return within(coloured, 0, column, row) ? 8 : found & 8;
        return 0;
      }));
    }
  }
}

TEST(GhostMap, WildModelsGiveTheSameMapWhateverTheMemoryHeld) {
  Burst burst(320, 240, 7, 0);
  burst.models[1] = Homography::shift(900, 0).to_floats();
  burst.models[2] = Homography::shift(-400, -400).to_floats();
  burst.models[3] = {-1, 0, 320, 0, -1, 240};
  burst.models[4] = {NAN, 1e30f, 0, INFINITY, 1, -1e30f};
  burst.models[5] = {0, 1, 0, 1, 0, 0};
  burst.add_object(6, {150, 110, 170, 130}, true);
  for (const Rect& crop : {Rect{20, 30, 200, 170}, Rect{130, 100, 190, 140}}) {
    ASSERT_EQ(burst.run(TestHandle(kPlenty, 0).get(), crop), kOk);
    const Words first = burst.words;
    const FailingThreads failing;
    ASSERT_EQ(burst.run(TestHandle(kPlenty, 0x80).get(), crop), kOk);
    EXPECT_TRUE(same_pixels(burst.words.plane(), first.plane()));
    EXPECT_TRUE(first.at(160, 120) & (1 << 6));
  }
}

TEST(GhostMap, StartsItsWorkersAndPollsForEachFrame) {
  struct Case {
    int count, reference, workers, polls;
  };
  for (const Case& c :
       {Case{1, 0, 0, 2}, {2, 1, 1, 3}, {5, 0, 4, 7}, {6, 5, 3, 7}, {12, 4, 4, 13}}) {
    Burst burst(32, 24, c.count, c.reference);
    const TestHandle handle(kPlenty);
    const FailingThreads threads(INT_MAX);
    Poller poller;
    EXPECT_EQ(burst.run(handle.get(), {}, poller.get()), kOk);
    EXPECT_EQ(poller.polls(), c.polls);
    EXPECT_EQ(threads.attempts(), c.workers + 4);
    EXPECT_FALSE(handle->cancelled);

    for (int poll = 0; poll < c.polls; ++poll) {
      Poller once(poll, poll);
      EXPECT_EQ(burst.run(handle.get(), {}, once.get()), kCancelled);
      EXPECT_TRUE(handle->cancelled);
    }
  }
}

TEST(GhostMap, FailsCleanlyOrFinishesInAnyAmountOfMemory) {
  Burst burst(64, 48, 3, 1, VELMORA_FORMAT_I420);
  burst.add_object(2, {20, 20, 30, 30}, true);
  Context context;
  ASSERT_EQ(burst.run(&context), kOk);
  const Words expected = burst.words;

  int result = kOutOfMemory;
  for (int size = 2048; result == kOutOfMemory && size < kPlenty; size += 48) {
    const TestMemory memory(size);
    context.memory = memory.get();
    result = burst.run(&context);
  }
  EXPECT_EQ(result, kOk);
  EXPECT_TRUE(same_pixels(burst.words.plane(), expected.plane()));

  // Neither of the two managers would do alone.
  const TestMemory main(5000), secondary(5000);
  context.memory = main.get();
  EXPECT_EQ(burst.run(&context), kOutOfMemory);
  context.secondary_memory = secondary.get();
  EXPECT_EQ(burst.run(&context), kOk);
}

// At full resolution the noise is stronger, so luma must differ by twice the threshold; the
// chroma check reaches 16 chroma samples beyond the crop.
TEST(FrameMask, UnderABigZoomDoublesTheLumaThresholdAndChecksChromaAroundTheCrop) {
  constexpr int kWidth = 400, kHeight = 300, kHalfWidth = kWidth / 2, kHalfHeight = kHeight / 2;
  constexpr int kWindowX = 100, kWindowY = 74;  // where the masks' window starts
  constexpr uint8_t kThreshold = 16;
  TestImage frame(kWidth, kHeight);
  fill_plane(frame.luma(), 60);
  fill_plane(frame.plane(1), 128);
  struct Object {
    Rect place;  // in the frame, in luma or in chroma samples
    int value;
    bool ghost;
  };
  constexpr Object kLuma[] = {{{170, 130, 190, 150}, 60 + 3 * kThreshold / 2, false},
                              {{210, 130, 230, 150}, 60 + 5 * kThreshold / 2, true}};
  // 8 to 14 chroma samples left of the crop's chroma, and 10 to 13 above it.
  constexpr Object kChroma[] = {{{66, 70, 72, 76}, 200, true}, {{96, 47, 102, 50}, 200, true}};
  for (const Object& object : kLuma) fill_plane(frame.luma().crop(object.place), object.value);
  for (const Object& object : kChroma) {
    const Rect& p = object.place;
    fill_plane(frame.plane(1).crop({2 * p.left, p.top, 2 * p.right, p.bottom}), object.value);
  }

  // The reference: flat, blurred, its luma in the window.
  TestPlane<uint8_t> image(kHalfWidth, kHalfHeight), chroma(kWidth, kHalfHeight);
  fill_plane(image.plane(), 60);
  fill_plane(chroma.plane(), 128);
  Image reference = *frame;
  reference.pitch[1] = chroma.pitch();
  uint8_t* reference_chroma[] = {chroma.data(), chroma.data()};

  std::vector<uint8_t> scratch_bytes(2 * kHalfWidth * kHalfHeight);
  ivx::Mat scratch(kHalfHeight, kHalfWidth, CV_8UC1, scratch_bytes.data());
  TestPlane<uint8_t> mask(kHalfWidth, kHalfHeight);
  fill_plane(mask.plane(), 0);
  uint8_t* mask_data = mask.data();
  const int mask_pitch = mask.pitch();
  const std::array<float, 9> identity{1, 0, 0, 0, 1, 0, 0, 0, 1};
  const Rect crop{160, 120, 240, 180};
  ASSERT_EQ(ghost_detect_frame(nullptr, frame.get(), &reference, identity.data(), scratch,
                               image.data(), reference_chroma, kThreshold, &mask_data, &mask_pitch,
                               &crop, 1, 1),
            kOk);

  for (const Object& object : kLuma) {
    const Rect& p = object.place;
    EXPECT_EQ(mask.at((p.left + p.right) / 2 - kWindowX, (p.top + p.bottom) / 2 - kWindowY),
              object.ghost ? 255 : 0);
  }
  for (const Object& object : kChroma) {
    const Rect& p = object.place;
    EXPECT_EQ(mask.at(p.left + p.right - kWindowX, p.top + p.bottom - kWindowY), 255);
  }
}

// Frame 0 gives the burst's format, which is refused only when the workers are prepared.
TEST(GhostMap, JudgesTheFormatByFrameZeroAfterTheFirstPoll) {
  struct Case {
    int count, reference;
    uint32_t first, others;
    int result;
  };
  constexpr uint32_t kGrey = VELMORA_FORMAT_GREY, kNv12 = VELMORA_FORMAT_NV12;
  for (const auto& [count, reference, first, others, result] :
       {Case{3, 1, kGrey, kNv12, kOutOfMemory}, {2, 0, kGrey, kGrey, kOutOfMemory},
        {3, 2, VELMORA_FORMAT_YUYV, kNv12, kOutOfMemory}, {1, 0, kGrey, kGrey, kOk},
        {3, 1, kNv12, kGrey, kInvalidArgument}, {3, 0, kNv12, VELMORA_FORMAT_I420, kInvalidArgument},
        {3, 2, VELMORA_FORMAT_I420, VELMORA_FORMAT_I420, kOk}}) {
    SCOPED_TRACE(::testing::Message() << count << " frames, " << first << " then " << others);
    Burst burst(32, 24, count, reference, others);
    burst.frames[0]->format = first;
    const TestHandle handle(kPlenty);
    Poller poller;
    EXPECT_EQ(burst.run(handle.get(), {}, poller.get()), result);
    EXPECT_EQ(poller.polls() > 0, result != kInvalidArgument);
    Poller cancel(0, 0);
    EXPECT_EQ(burst.run(handle.get(), {}, cancel.get()),
              result == kInvalidArgument ? result : kCancelled);
    EXPECT_EQ(handle->cancelled, result != kInvalidArgument);
  }
}

TEST(GhostMap, AnswersOddRequests) {
  Context context;
  EXPECT_EQ(Burst(2, 2, 2, 0).run(&context), kInvalidArgument);
  EXPECT_EQ(Burst(40, 4, 2, 0).run(&context), kInvalidArgument);
  EXPECT_EQ(Burst(6, 6, 2, 2).run(&context), kInvalidArgument);
  EXPECT_EQ(Burst(6, 6, 2, 0, VELMORA_FORMAT_GREY).run(&context), kOutOfMemory);
  // A frame larger than the reference would not fit the masks.
  Burst mixed(32, 24, 3, 1);
  mixed.frames[2] = TestImage(34, 24, VELMORA_FORMAT_NV12);
  EXPECT_EQ(mixed.run(&context), kInvalidArgument);
  mixed.frames[2] = TestImage(32, 26, VELMORA_FORMAT_NV12);
  EXPECT_EQ(mixed.run(&context), kInvalidArgument);

  Burst smallest(6, 6, 2, 0);
  EXPECT_EQ(smallest.run(&context, Rect{5, 5, 6, 6}), kOk);
  smallest.has_map = false;
  EXPECT_EQ(smallest.run(&context), kOk);
  const FailingHeap failing(HeapRequests::kEvents);
  EXPECT_EQ(smallest.run(&context), kEventFailed);
}

}  // namespace
}  // namespace velmora::test
