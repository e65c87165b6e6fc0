// The largest bursts and outputs, and the longest life of a handle. They run with the full sweeps.
#include <malloc.h>

#include "faults/trial.h"
#include "platform/arithmetic.h"

namespace velmora::test {
namespace {

class Extremes : public ::testing::Test {
 protected:
  void SetUp() override {
    // GTEST_SKIP in SetUp also keeps the test's body from running, so an ordinary run pays nothing
    // for these cases.
    if (!full_sweeps()) GTEST_SKIP() << "VELMORA_FULL_SWEEPS is not set";
  }
};

// A patch of the scene, repeated: rendering all of it would take the emulator an hour.
Burst tiled_burst(int width, int height, int count) {
  constexpr int kSide = 1000;
  const TestPlane<uint8_t> patch(kSide, kSide);
  render_scene(grey_image(patch.plane()));
  Random random;
  // The 2 x 2 frames are placeholders; the loop replaces each with a full-sized one.
  Burst burst({2, 2, count});
  for (TestImage& frame : burst.frames) {
    frame = TestImage(width, height);
    // The shifts are doubled below to stay even, so luma moves by whole chroma samples and
    // interleaved chroma pairs keep their order.
    const int dx = random.between(0, 6), dy = random.between(0, 6);
    for (const int plane : {0, 1}) {
      const int step = 1 + plane;
      paint(frame.plane(plane), [&](int x, int y) {
        const int value = patch.at((x + 2 * dx) % kSide, (y * step + 2 * dy) % kSide);
        // The noise runs from -8 to 7, and saturation keeps dark and bright pixels from wrapping.
        return saturate<uint8_t>(value + static_cast<int>(random.bits() & 15) - 8);
      });
    }
  }
  return burst;
}

struct Extreme {
  int frame_width, frame_height, count;
  int width, height;
  float iso;
  uint32_t sum;  // the same on every platform
};

TEST_F(Extremes, TheLargestCallsFitInThirtyTwoBits) {
  const Extreme extremes[] = {{4000, 3000, 12, 4000, 3000, 1600, 0xC39F707D},
                              {4000, 3000, 12, 5600, 4200, 400, 0xC067F452},
                              {4000, 3000, 2, 8000, 6000, 400, 0x15ADBBF3},
                              {4000, 3000, 1, 8000, 6000, 400, 0x436EB8DA}};
  // One handle of 256 MiB serves all four calls, so each also follows the leftovers of the one
  // before.
  const TestHandle handle(256 << 20);
  VKT_Set_FusionNum(handle.get(), kMaxFrames);
  for (const Extreme& extreme : extremes) {
    Burst burst = tiled_burst(extreme.frame_width, extreme.frame_height, extreme.count);
    TestImage output(extreme.width, extreme.height, VELMORA_FORMAT_NV12, 2);
    _tag_VKT_PARAM param{0, 4, 8, 0, {}, 0, extreme.iso};
    ASSERT_EQ(enhance(handle.get(), burst, output, param), kOk);
    // A checksum alone would not tell which frames were marked usable, so the first `count` flags
    // must all be set.
    EXPECT_EQ(
        std::ranges::count(handle->usable.begin(), handle->usable.begin() + extreme.count, true),
        extreme.count);
    EXPECT_TRUE(output.padding_intact());
    EXPECT_EQ(checksum(*output), extreme.sum) << extreme.count << " to " << extreme.width;
  }
}

TEST_F(Extremes, TheRouteOfLargeOutputsMeetsEveryFailureOfTheHeap) {
  const SilentLog silence;
  const TestHandle handle;
  const Trial trial({"", {32, 32, 2, VELMORA_FORMAT_NV12, 3}, {}, 4804, 4804});
  int nth = 0;
  // Fails one request at a time until a run makes too few requests to reach the nth. If a call
  // makes five, requests 0 to 4 fail in turn, the run with nth 5 meets no fault, and nth is the
  // number of faults.
  for (; trial.run_on_failing_heap(handle, nth, nth) > nth; ++nth) {
    ASSERT_FALSE(HasFailure()) << "request " << nth;
  }
  RecordProperty("faults", nth);
}

TEST_F(Extremes, AThousandCallsOnOneHandleLeaveNothingBehind) {
  constexpr int kWarmUp = 50, kCalls = 1000;
  // The allocator keeps some books for each arena, and adds arenas as threads happen to collide.
  constexpr size_t kBookkeeping = 64 << 10;
  // glibc counts large blocks that it maps directly in hblkhd, apart from the arenas' uordblks, so
  // both are needed.
  const auto heap_in_use = [] { return mallinfo2().uordblks + mallinfo2().hblkhd; };

  std::vector<Trial> trials;
  // The trials keep their bursts and expected pictures, so they are built before the heap is
  // measured.
  for (const Road& road : roads()) trials.emplace_back(road);
  for (const int buffer_size : {0, 4 << 20}) {
    const TestHandle handle(buffer_size);
    const auto serve = [&](int calls) {
      // A failed ASSERT leaves just this lambda, and the test goes on to its other checks. With
      // seven roads, 50 calls take each road at least seven times.
      for (int i = 0; i < calls; ++i) ASSERT_EQ(trials[i % trials.size()].run(handle), kOk);
    };
    serve(kWarmUp);
    const int threads = thread_count();
    const size_t heap = heap_in_use();
    serve(kCalls);
    EXPECT_EQ(thread_count(), threads);
    EXPECT_LE(heap_in_use(), heap + kBookkeeping);
    // If the heap shrank, the unsigned difference wraps, and the cast turns it into a negative
    // growth.
    RecordProperty("heap_growth_" + std::to_string(buffer_size),
                   static_cast<int>(heap_in_use() - heap));
  }
}

}  // namespace
}  // namespace velmora::test
