/*
 * Tests the median merge at two levels: MedianShiftAdd_MergeRows on prepared sample bytes, and
 * DoMedianShiftAdd on whole frames. Luma is reduced to a median and chroma to a truncated mean,
 * over the frames whose bit in the ghost map is clear. The first two tests recompute every output
 * pixel. The MedianMerge fixture then renders one scene through small motions and checks bands,
 * progress polls, worker counts, cancelling and error results.
 */
#include "fusion/merge/median_merge.h"

#include <numeric>
#include <vector>

#include "fusion/merge/medians.h"
#include "fusion/merge/merge_rows.h"
#include "support/failing_heap.h"
#include "support/failing_threads.h"
#include "support/host.h"
#include "support/images.h"
#include "support/scene.h"

namespace velmora::test {
namespace {

// Wraps the 16-bit map as a grey image without copying it. The width counts words while the pitch
// is taken over from the plane, and the map must outlive the returned image.
Image ghost_image(const TestPlane<uint16_t>& map) {
  return {VELMORA_FORMAT_GREY,
          map.width(),
          map.height(),
          {reinterpret_cast<uint8_t*>(map.data())},
          {map.pitch()}};
}

TEST(MergeRows, ReducesTheFramesThatTheGhostMapKeeps) {
  constexpr int kWidth = 150, kFirstRow = 2;
  Rect crop{7, 3, 107, 7};
  Random random;
  for (int count = 1; count <= 12; ++count) {
    const int reference = count / 2;
    // Four rows of samples serve output rows 2 to 5. A pixel has room for two groups of count
    // bytes, because even rows carry chroma beside luma. The scratch is passed from its second
    // byte, and its extra byte keeps the full length available there.
    const TestPlane<uint8_t> bytes(2 * count * kWidth, 4), scratch(kMergeScratchBytes + 1, 1);
    fill_random(bytes.plane(), random);
    // The rows go from no ghosts to nearly all.
    const TestPlane<uint16_t> map(107, 7, 3);
    paint(map.plane(), [&](int, int y) {
      const uint32_t a = random.bits(), b = random.bits();
      // The reference's bit is cleared in every word, so at least one frame is always kept and the
      // reductions never see an empty list.
      return (y <= 4 ? 0 : y == 5 ? a & b & b >> 16 : a | b) & ~(1 << reference);
    });
    const auto kept = [&](int x, int y, int group) {
      // The crop is 100 x 4 and the output 150 x 6, so a step is 2/3, or 43691 when rounded up in
      // 16 bits. Column 149 gives 99 and thus map column 106, the last one. Output rows 2 to 5 use
      // map rows 4, 5, 5 and 6, which covers all three ghost densities.
      const int mask = map.at(crop.left + (x * 43691 >> 16), crop.top + y * 2 / 3);
      std::vector<uint8_t> values;
      for (int i = 0; i < count; ++i) {
        if (!(mask >> i & 1)) values.push_back(bytes.at(group * count + i, y - kFirstRow));
      }
      return values;
    };

    // Even counts run with planar chroma and odd counts with interleaved chroma.
    const bool planar = count % 2 == 0;
    TestImage output(kWidth, 6, planar ? VELMORA_FORMAT_I420 : VELMORA_FORMAT_NV12, 3);
    Image slice = grey_image(bytes.plane()), ghosts = ghost_image(map), *maps = &ghosts;
    MedianShiftAdd_MergeRows(&slice, count, reference, &maps, 1.5f, 1.5f, kFirstRow, output.get(),
                             0, kWidth, scratch.data() + 1, &crop);

    EXPECT_TRUE(follows(output.luma(), [&](int x, int y) -> int {
      if (y < kFirstRow) return bytes.kUnwritten;
      // An even row stores a pair of pixels as four groups: two of luma, then two of chroma.
      // Column 5 is therefore group 2 * 4 + 1 = 9. An odd row has luma alone, with one group per
      // column.
      std::vector<uint8_t> values = kept(x, y, y % 2 == 0 ? x / 2 * 4 + x % 2 : x);
      // With two values this is their mean, rounded up; with one, front and back are the same
      // value and it comes out unchanged.
      if (values.size() < 3) return (values.front() + values.back() + 1) >> 1;
      return GetMedianN_C(values.data(), values.size());
    })) << count;
    for (int plane = 1; plane <= 1 + planar; ++plane) {
      EXPECT_TRUE(follows(output.plane(plane), [&](int i, int j) -> int {
        if (2 * j < kFirstRow) return bytes.kUnwritten;
        const int pair = planar ? i : i / 2, channel = planar ? plane - 1 : i % 2;
        // A chroma pair looks up its ghosts at its odd luma column and even row: pair 3 in chroma
        // row 2 uses luma position (7, 4).
        const std::vector<uint8_t> values = kept(2 * pair + 1, 2 * j, 4 * pair + 2 + channel);
        return std::accumulate(values.begin(), values.end(), 0u) / values.size();
      })) << count;
    }
    EXPECT_TRUE(output.padding_intact());
  }
}

// Whole even shifts at the crop's own size make every frame's sample one of its pixels, so that the
// output is the reduction of those pixels, written out for each.
TEST(MedianShiftAdd, ReducesTheShiftedPixelsThatTheGhostMapKeeps) {
  constexpr int kWidth = 64, kHeight = 160, kCount = 5, kReference = 2;
  constexpr Rect kCrop{8, 10, 56, 146};
  // The largest shift is 4, and the crop keeps at least 8 columns and 10 rows from the edges, so
  // no sample leaves a frame. Even shifts also keep chroma on whole pixels.
  constexpr int kShifts[kCount][2] = {{2, -4}, {-4, 0}, {0, 0}, {4, 2}, {-2, 4}};
  Random random;
  TestPlane<uint16_t> map(kWidth, kHeight, 3);
  // Bit 2, the reference's, is masked out, so every pixel keeps at least that frame.
  paint(map.plane(), [&](int, int) { return random.bits() & 0b11011; });
  Image ghosts = ghost_image(map), *maps = &ghosts;
  for (const uint32_t format : {VELMORA_FORMAT_I420, VELMORA_FORMAT_NV12}) {
    std::vector<TestImage> images;
    std::vector<std::array<float, 9>> models;
    Image* frames[kCount];
    float* matrices[kCount];
    for (int i = 0; i < kCount; ++i) {
      fill_random(*images.emplace_back(kWidth, kHeight, format, i), random);
      models.push_back({1, 0, float(kShifts[i][0]), 0, 1, float(kShifts[i][1]), 0, 0, 1});
    }
    // Pointers are taken only once both vectors have stopped growing, since growth would move the
    // elements.
    for (int i = 0; i < kCount; ++i) {
      frames[i] = images[i].get();
      matrices[i] = models[i].data();
    }
    const TestHandle handle(1 << 20);
    TestImage output(width_of(kCrop), height_of(kCrop), format, 2);
    Rect crop = kCrop;
    ASSERT_EQ(DoMedianShiftAdd(handle.get(), frames, kCount, matrices, &maps, kReference,
                               output.get(), &crop, 3, nullptr),
              kOk);

    // The frames that the map keeps at an output pixel, and their samples of a component.
    const auto kept = [&](int x, int y) {
      std::vector<int> found;
      for (int i = 0; i < kCount; ++i) {
        if (!(map.at(kCrop.left + x, kCrop.top + y) >> i & 1)) found.push_back(i);
      }
      return found;
    };
    const auto sample = [&](int frame, int plane, int channel, int x, int y) {
      // Output pixel (0, 0) of frame 3 is read at (8 + 4, 10 + 2) = (12, 12).
      x += kCrop.left + kShifts[frame][0];
      y += kCrop.top + kShifts[frame][1];
      if (plane == 0) return int{images[frame].luma().row(y)[x]};
      const int column = format == VELMORA_FORMAT_I420 ? x / 2 : (x & ~1) + channel;
      return int{images[frame].plane(plane).row(y / 2)[column]};
    };
    EXPECT_TRUE(follows(output.luma(), [&](int x, int y) {
      std::vector<int> values;
      for (const int i : kept(x, y)) values.push_back(sample(i, 0, 0, x, y));
      std::ranges::sort(values);
      const int n = values.size();
      if (n == 1) return values[0];
      // For an odd count both indices name the same middle value; for an even count the two middle
      // values are averaged and rounded up.
      return (values[(n - 1) / 2] + values[n / 2] + 1) >> 1;
    })) << format;
    const auto mean = [&](int plane, int channel, int pair, int row) {
      // The ghosts come from the pair's odd luma column, but the samples from its even one.
      const std::vector<int> found = kept(2 * pair + 1, 2 * row);
      int sum = 0;
      for (const int i : found) sum += sample(i, plane, channel, 2 * pair, 2 * row);
      return sum / int(found.size());
    };
    if (format == VELMORA_FORMAT_I420) {
      for (const int plane : {1, 2}) {
        EXPECT_TRUE(
            follows(output.plane(plane), [&](int i, int j) { return mean(plane, 0, i, j); }));
      }
    } else {
      EXPECT_TRUE(follows(output.plane(1), [&](int i, int j) { return mean(1, i % 2, i / 2, j); }));
    }
    EXPECT_TRUE(output.padding_intact());
  }
}

class MedianMerge : public ::testing::Test {
 protected:
  static constexpr int kWidth = 48, kHeight = 140, kCount = 3, kReference = 1;

  MedianMerge() {
    for (int i = 0; i < kCount; ++i) {
      // The motion is zero for frame 1, the reference. Rendering through the inverse makes a
      // sample taken through the model land on the same point of the scene in every frame.
      const Homography motion = Homography::shake(1.3 * (i - 1), 1 - i, i - 1, {24, 70});
      frames_.emplace_back(kWidth, kHeight, VELMORA_FORMAT_NV12, 2 * i);
      render_scene(*frames_[i], motion.inverse());
      models_[i] = motion.to_floats();
    }
  }

  // The default window of all zeros stands for the whole frame. The crop is a copy, so the
  // caller's window stays as it was.
  int merge(TestImage& output, Rect crop = {}, int workers = 4, Progress* progress = nullptr,
            Image** ghost_maps = nullptr) {
    Image* frames[] = {frames_[0].get(), frames_[1].get(), frames_[2].get()};
    float* models[] = {models_[0].data(), models_[1].data(), models_[2].data()};
    return DoMedianShiftAdd(handle_.get(), frames, kCount, models, ghost_maps, kReference,
                            output.get(), &crop, workers, progress);
  }

  TestImage merged(Rect crop = {}, int workers = 4) {
    TestImage output(kWidth, kHeight);
    EXPECT_EQ(merge(output, crop, workers), kOk);
    return output;
  }

  TestHandle handle_{1 << 20};
  std::vector<TestImage> frames_;
  std::array<float, 9> models_[kCount];
};

TEST_F(MedianMerge, WritesEveryBandOfTheWindowAndPollsForEach) {
  struct Case {
    Rect window;
    int width, height;
  };
  // The windows are enlarged by 1, by 3 x 2, by 3, by 1.5 and, for a single source row, by 3 x 4.
  const Case cases[] = {{{0, 0, kWidth, kHeight}, kWidth, kHeight},
                        {{5, 3, 37, 136}, 96, 266},
                        {{4, 2, 36, 132}, 96, 390},
                        {{4, 2, 36, 130}, 48, 192},
                        {{20, 9, 40, 10}, 60, 4}};
  for (const auto& [window, width, height] : cases) {
    TestImage output(width, height, VELMORA_FORMAT_NV12, 5), ideal(width, height);
    render_scene(*ideal, Homography::zoom(window, width, height));
    Poller poller;
    ASSERT_EQ(merge(output, window, 12, poller.get()), kOk);
    // The number of polls does not depend on the size: even an output of 4 rows gives 33.
    EXPECT_EQ(poller.polls(), 33);
    EXPECT_TRUE(output.padding_intact());
    for (int y = 0; y < height; y += 2) {
      // Rows are compared two at a time, because one missing or shifted band could vanish in the
      // mean over a whole image.
      EXPECT_LT(rms_difference(output.luma().rows(y, y + 2), ideal.luma().rows(y, y + 2)), 6) << y;
    }
    EXPECT_LT(rms_difference(output.plane(1), ideal.plane(1)), 4);
  }
}

TEST_F(MedianMerge, GivesTheSameBytesHoweverItIsRun) {
  const TestImage expected = merged();
  // Pins the exact bytes, so any change of rounding in the merge shows here.
  EXPECT_EQ(checksum(*expected), 3297838188u);
  EXPECT_TRUE(same_pixels(*merged({0, 0, kWidth, kHeight}), *expected));
  // Worker counts of zero and below are accepted and give the same result as one.
  for (const int workers : {-1, 0, 1}) EXPECT_TRUE(same_pixels(*merged({}, workers), *expected));

  const FailingThreads no_threads;
  EXPECT_TRUE(same_pixels(*merged({}, 12), *expected));
  // A request for 12 workers leads to 8 attempts to start a thread, and the merge still completes
  // when they fail.
  EXPECT_EQ(no_threads.attempts(), 8);
}

// At this zoom the step rounds up, and the last columns lie beyond the map.
TEST_F(MedianMerge, StaysInsideTheGhostMap) {
  const TestPlane<uint16_t> map(kWidth, kHeight);
  // Frames 0 and 2 are ghosts everywhere, which leaves only the reference's 10. A word read from
  // elsewhere could let a 200 into the median.
  fill_plane(map.plane(), 0b101);
  Image ghosts = ghost_image(map), *maps = &ghosts;
  for (int i = 0; i < kCount; ++i) fill_plane(frames_[i].luma(), i == kReference ? 10 : 200);

  TestImage output(6000, 2);
  // One source pixel is spread over 6000 columns. The step 65536 / 6000 = 10.9 becomes 11, so from
  // column 5958 on the position passes 65536 and would fall one column beyond the map.
  ASSERT_EQ(merge(output, {kWidth - 1, kHeight - 1, kWidth, kHeight}, 1, nullptr, &maps), kOk);
  EXPECT_TRUE(follows(output.luma(), [](int, int) { return 10; }));
}

TEST_F(MedianMerge, StopsAtAnyPollAndSetsTheFlag) {
  for (const int poll : {0, 13, 31, 32}) {
    TestImage output(kWidth, kHeight);
    Poller poller(poll, poll == 0 ? INT_MAX : poll);
    EXPECT_EQ(merge(output, {}, 4, poller.get()), kCancelled);
    // The exchange also clears the flag, because a flag left set would cancel the next round's
    // merge.
    EXPECT_TRUE(handle_->cancelled.exchange(false));
    // Stopping at the first poll leaves the output untouched; at the later polls part of it has
    // been written.
    EXPECT_EQ(same_pixels(*output, *TestImage(kWidth, kHeight)), poll == 0);
  }
  TestImage output(kWidth, kHeight);
  // A flag that is already set cancels the merge even without a progress object.
  handle_->cancelled = true;
  EXPECT_EQ(merge(output), kCancelled);
}

TEST_F(MedianMerge, ReportsWhatItCannotDo) {
  TestImage output(kWidth, kHeight), odd(kWidth - 1, kHeight), wide(40000, 2);
  // In turn: an odd width, a window without columns and a window one row too tall are refused as
  // arguments, while a width of 40000 runs out of memory.
  EXPECT_EQ(merge(odd), kInvalidArgument);
  EXPECT_EQ(merge(output, {8, 8, 8, 20}), kInvalidArgument);
  EXPECT_EQ(merge(output, {8, 8, 20, kHeight + 1}), kInvalidArgument);
  EXPECT_EQ(merge(wide), kOutOfMemory);
  {
    // The scope ends the failing heap before the later calls need to allocate.
    const FailingHeap no_events(HeapRequests::kEvents);
    EXPECT_EQ(merge(output), kEventFailed);
  }
  // This replaces a fixture frame with one of another size and empties wide, so it has to follow
  // the checks that use them.
  frames_[kReference] = std::move(wide);
  EXPECT_EQ(merge(output), kUnsupported);
  // None of the failed calls may have written to the output.
  EXPECT_TRUE(same_pixels(*output, *TestImage(kWidth, kHeight)));
}

}  // namespace
}  // namespace velmora::test
