// One enhancement call, repeated under faults and held against its undisturbed self.
//
// The sweeps take a sample of their faults. With VELMORA_FULL_SWEEPS set they take every one, and
// the tests of extremes run too, which takes minutes.
#pragma once

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <ostream>
#include <thread>
#include <vector>

#include <velmora/memory.h>

#include "context/context.h"
#include "platform/result.h"
#include "support/burst.h"
#include "support/failing_heap.h"
#include "support/host.h"

namespace velmora::test {

inline bool full_sweeps() { return std::getenv("VELMORA_FULL_SWEEPS") != nullptr; }

// Of 0 .. count - 1, all or an even spread.
inline std::vector<int> sweep(int count) {
  const int steps = full_sweeps() ? count : std::min(count, kSlowBuild ? 2 : 16);
  std::vector<int> values;
  for (int i = 0; i < steps; ++i) values.push_back((2 * i + 1) * int64_t{count} / (2 * steps));
  return values;
}

// The process's threads, once those that were joined have had a moment to leave the kernel's list.
inline int thread_count() {
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  return std::ranges::distance(std::filesystem::directory_iterator("/proc/self/task"));
}

struct Road {
  const char* name;
  BurstShape burst;
  Rect crop;
  int width;
  int height;
  float iso = 400;
};

inline void PrintTo(const Road& road, std::ostream* out) { *out << road.name; }

// The first three pass through every stage between them, and stand for all in a slow build.
inline std::vector<Road> roads() {
  std::vector<Road> all{
      {"SingleFrameZoomed", {128, 96, 1, VELMORA_FORMAT_I420}, {20, 16, 84, 64}, 160, 120},
      {"Upscaled", {160, 120, 2, VELMORA_FORMAT_NV12, 3}, {60, 44, 100, 74}, 160, 120, 1600},
      {"Packed", {128, 96, 2, VELMORA_FORMAT_YUYV, 3}, {}, 128, 96},
      {"SingleFrame", {128, 96}, {}, 128, 96},
      {"OneModel", {192, 144, 3, VELMORA_FORMAT_NV21, 3, 2}, {16, 12, 176, 132}, 200, 150},
      {"GridOfModels", {192, 144, 3, VELMORA_FORMAT_I420, 3}, {}, 192, 144},
      {"GridAtHighIso", {320, 240, 2, VELMORA_FORMAT_NV12, 3}, {}, 320, 240, 1600},
  };
  if (kSlowBuild && !full_sweeps()) all.resize(3);
  return all;
}

class Trial {
 public:
  // Sets up its faults, makes the call that it is given, and returns the result.
  using Disturbance = std::function<int(const std::function<int()>& call)>;

  explicit Trial(const Road& road)
      : param_{0, 4, 8, 0, road.crop, 0, road.iso},
        burst_(road.burst),
        expected_(road.width, road.height, road.burst.format, road.burst.padding) {
    Burst burst = burst_;
    _tag_VKT_PARAM param = param_;
    EXPECT_EQ(enhance(TestHandle().get(), burst, expected_, param), kOk);
  }

  // Returns the call's result. The test fails if a result of 0 comes with another picture than the
  // undisturbed one, or if the call leaves a descriptor, padding or the handle's memory changed.
  int run(
      const TestHandle& handle, const _tag_PROCESSCB* progress = nullptr,
      const Disturbance& disturb = [](const auto& call) { return call(); }) const {
    Burst burst = burst_;
    TestImage output = expected_;
    for (const Plane<uint8_t> plane : Planes(*output)) fill_plane(plane, 0);
    const Image frame_given = *burst.frames.back(), output_given = *output;
    const int room = GetMaxAllocMemSize(handle->memory);

    _tag_VKT_PARAM param = param_;
    const int result =
        disturb([&] { return enhance(handle.get(), burst, output, param, progress); });

    EXPECT_TRUE(same_descriptor(*burst.frames.back(), frame_given));
    EXPECT_TRUE(same_descriptor(*output, output_given));
    EXPECT_TRUE(output.padding_intact() && burst.frames.back().padding_intact());
    EXPECT_EQ(GetMaxAllocMemSize(handle->memory), room);
    if (result == kOk) {
      EXPECT_TRUE(same_pixels(*output, *expected_));
    }
    return result;
  }

  // The same while the heap requests first..last fail, which may give 4 or 5. Returns how many
  // requests there were.
  int run_on_failing_heap(const TestHandle& handle, int first, int last) const {
    int attempts = 0;
    const int result = run(handle, nullptr, [&](const auto& call) {
      const FailingHeap failing(HeapRequests::kAll, first, last);
      const int outcome = call();
      attempts = failing.attempts();
      return outcome;
    });
    const bool ran_out = attempts > first && (result == kOutOfMemory || result == kEventFailed);
    EXPECT_TRUE(result == kOk || ran_out) << result;
    return attempts;
  }

 private:
  _tag_VKT_PARAM param_;
  Burst burst_;
  TestImage expected_;
};

}  // namespace velmora::test
