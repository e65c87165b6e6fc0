// Times whole calls of the public interface, and the stages of the main case, against yardsticks
// from the same run. The frames are restored before every timed call.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <opencv2/imgproc.hpp>

#include "align/reference_choice.h"
#include "driver/after_sharpen.h"
#include "driver/multi_frame.h"
#include "kpr/core/matrix.h"
#include "platform/result.h"
#include "support/burst.h"
#include "support/host.h"
#include "support/quality.h"

namespace velmora::test {
namespace {

constexpr int kMiB = 1 << 20;
// This is also where the search in smallest_buffer() starts, so a case that needed more than 256
// MiB could not be measured.
constexpr int kAmpleBuffer = 256 * kMiB;
constexpr char kYardstick[] = "yardstick/warp_four_frames";

struct Case {
  const char* name;
  int width = 4000;
  int height = 3000;
  int frames = 5;
  int zoom = 1;
  float iso = 400;
};

constexpr Case kMainCase{"main"};
constexpr Case kCases[] = {
    kMainCase,
    {.name = "iso_1600", .iso = 1600},
    {.name = "zoom_2x", .zoom = 2},
    {.name = "zoom_6x", .zoom = 6},
    {.name = "one_frame", .frames = 1},
    {.name = "twelve_frames", .frames = 12},
    {.name = "3_megapixels", .width = 2000, .height = 1500},
    {.name = "22_megapixels", .width = 5440, .height = 4080},
};

// Rendering takes seconds, so each burst is made once.
const Burst& pristine_burst(const Case& c) {
  // The key leaves out the height, so cases of one width must share one height. A map keeps its
  // elements in place as it grows, which lets each Camera hold a reference into it.
  static std::map<std::pair<int, int>, Burst> bursts;
  return bursts.try_emplace({c.width, c.frames}, BurstShape{c.width, c.height, c.frames})
      .first->second;
}

// A host with a buffer, a burst and an output.
struct Camera {
  explicit Camera(const Case& c, int buffer_size = kAmpleBuffer)
      : pristine(pristine_burst(c)),
        burst(pristine),
        output(c.width, c.height),
        handle(buffer_size) {
    // The crop is centred and its sides are rounded down. At zoom 6 a frame of 4000 x 3000 gives a
    // window of 666 x 500 with its left edge at 1667 and its top at 1250; at zoom 1 it is the
    // whole frame.
    const int width = c.width / c.zoom, height = c.height / c.zoom;
    const int left = (c.width - width) / 2, top = (c.height - height) / 2;
    param.crop = {left, top, left + width, top + height};
    param.iso = c.iso;
    VKT_Set_FusionNum(handle.get(), c.frames);
  }

  // Only the luma planes are copied back. This runs outside the timed span.
  void restore() {
    for (size_t i = 0; i < burst.frames.size(); ++i) {
      copy_plane(pristine.frames[i].luma(), burst.frames[i].luma());
    }
  }

  int shoot() {
    // The call gets a copy, so nothing that it writes into its settings carries over to the next
    // call.
    _tag_VKT_PARAM settings = param;
    return enhance(handle.get(), burst, output, settings);
  }

  const Burst& pristine;
  Burst burst;
  TestImage output;
  TestHandle handle;
  _tag_VKT_PARAM param = default_param();
  // Members are initialised in the order of their declaration, so this has to stay below `burst`.
  _tag_VKT_INPUTINFO input = burst.input();
};

// What the summary shows of one benchmark.
struct Row {
  std::string name;
  std::vector<double> milliseconds;
  std::string remark;

  // Sorts the times in place, so the order of the runs is lost. Of an even number it takes the
  // upper of the middle two: the third smallest of four. There must be at least one time, which
  // print_summary() checks first.
  double median() {
    std::ranges::sort(milliseconds);
    return milliseconds[milliseconds.size() / 2];
  }
};
// One row for each add(), in the order of the calls. The first must be the yardstick, since
// print_summary() divides by rows[0].
std::vector<Row> rows;
bool failed = false;

// Times step(camera), after one whole call has warmed the buffer and filled in the context.
void add(const std::string& name, const Case& c, std::function<int(Camera&)> step,
         std::function<std::string(Camera&)> remark = {}) {
  // The body runs only later, from RunSpecifiedBenchmarks(). It keeps an index and not a pointer,
  // because later calls of add() may move the rows; the size at this point is the index of the row
  // pushed below.
  const auto body = [=, row = rows.size()](benchmark::State& state) {
    Camera camera(c);
    failed |= camera.shoot() != kOk;
    for (auto _ : state) {
      camera.restore();
      // Only the step lies between the two clock readings. The restoring before it stays out of
      // the result because the benchmark is registered with manual time.
      const auto start = std::chrono::steady_clock::now();
      failed |= step(camera) != kOk;
      const std::chrono::duration<double> time = std::chrono::steady_clock::now() - start;
      state.SetIterationTime(time.count());
      // The library may run the body several times while it settles on an iteration count. The
      // times of all those runs gather here, so the median covers more than the run that the
      // library itself reports.
      rows[row].milliseconds.push_back(1000 * time.count());
    }
    // A remark can cost many more calls, so it is made after the timing and only once for each
    // row.
    if (remark && rows[row].remark.empty()) rows[row].remark = remark(camera);
  };
  benchmark::RegisterBenchmark(name.c_str(), body)->UseManualTime()->Unit(benchmark::kMillisecond);
  rows.push_back({name, {}, {}});
}

int warp_with_opencv(Camera& camera) {
  const auto warp = [&](int frame, int plane, int type) {
    const auto wrap = [&](const TestImage& image) {
      // Reshaping copies nothing. With two channels, each V and U pair becomes one element, so the
      // pair moves together.
      return matrix_of(image.plane(plane)).reshape(CV_MAT_CN(type));
    };
    const double scale = plane == 0 ? 1 : 0.5;
    const cv::Matx33d shrink(scale, 0, 0, 0, scale, 0, 0, 0, 1);
    // Carries the motion over to the half-size chroma grid by scaling up, moving and scaling down
    // again. A shift of 8 luma pixels becomes one of 4 chroma pixels, while a rotation stays as it
    // is.
    const cv::Matx33d model =
        shrink * cv::Matx33d(camera.burst.motions[frame].m.data()) * shrink.inv();
    // This header lies on the output's own memory. Its size and type already match what the warp
    // produces, so OpenCV writes there and allocates nothing.
    cv::Mat target = wrap(camera.output);
    cv::warpPerspective(wrap(camera.burst.frames[frame]), target, model, target.size(),
                        cv::INTER_LINEAR | cv::WARP_INVERSE_MAP);
  };
  // Frame 0 is the one that the others are warped onto, so a burst of five costs four warps. Each
  // overwrites the one before.
  for (int frame = 1; frame < camera.input.frame_count; ++frame) {
    warp(frame, 0, CV_8UC1);
    warp(frame, 1, CV_8UC2);
  }
  return kOk;
}

int copy_frames(Camera& camera) {
  for (TestImage& frame : camera.burst.frames) CopyImageData(camera.output.get(), frame.get());
  return kOk;
}

int choose_reference(Camera& camera) {
  return vktRefImageSelect(camera.handle.get(), camera.input.frame, camera.input.frame_count,
                           nullptr, nullptr);
}

// The multi-frame road as far as its switches let it go. It aligns in every case.
auto road(bool pre_sharpen, int fusion_type) {
  return [=](Camera& camera) {
    // The switch stays set on the handle, but each run of a benchmark body has a Camera of its
    // own.
    camera.handle->pre_sharpen_on = pre_sharpen;
    return SuperRes_AModel(camera.handle.get(), camera.input.frame, camera.input.frame_count, 0,
                           camera.output.get(), nullptr, fusion_type, nullptr, nullptr);
  };
}

int sharpen_result(Camera& camera) {
  Context& context = *camera.handle.get();
  Image* image = camera.burst.frames[0].get();
  // Source and target are the same frame, so each run sharpens in place and needs the restored
  // luma. The levels are those that the warming call left in the context.
  return ImageSharpen_AfterSR(context.memory, image, context.after_sharpen.data(), image, nullptr,
                              context.strength_level, true, context.sharpen_level,
                              context.worker_count, nullptr);
}

// Bisects, to a MiB, by holding back the rest of the camera's buffer.
int smallest_buffer(Camera& camera) {
  const Reports shortages;
  // Throughout, `fails` is a size taken to be too small and `serves` one taken to be enough. The
  // gap halves each round, so 256 MiB takes eight rounds: 128 first, then 64 or 192.
  int fails = 0, serves = kAmpleBuffer / kMiB;
  while (serves - fails > 1) {
    const int size = (fails + serves) / 2;
    // Lives until the end of the round, so the next round starts with the whole buffer again.
    const Buffer<char> withheld(camera.handle->memory, kAmpleBuffer - size * kMiB);
    camera.restore();
    (camera.shoot() == kOk ? serves : fails) = size;
  }
  return serves;
}

std::string describe_call(Camera& camera) {
  // Taken before the search, whose calls write to the same output.
  const uint32_t sum = checksum(*camera.output);
  return cv::format("smallest buffer %3d MiB, checksum %08X", smallest_buffer(camera), sum);
}

void print_summary() {
  // A filter on the command line can leave the yardstick out. The W column then shows 0 instead of
  // dividing by nothing.
  const double yardstick = rows[0].milliseconds.empty() ? 0 : rows[0].median();
  std::printf(
      "\nCalls with the default settings and a fusion count of the burst's length, on five"
      " frames of 4000 x 3000 at ISO 400 with noise of 5 unless named; W is the yardstick's"
      " time\n");
  std::printf("%-32s %10s %8s\n", "median", "ms", "W");
  for (Row& row : rows) {
    if (row.milliseconds.empty()) continue;
    std::printf("%-32s %10.1f %8.2f   %s\n", row.name.c_str(), row.median(),
                yardstick > 0 ? row.median() / yardstick : 0, row.remark.c_str());
  }
}

// Both at strength level 4. "plain" fuses the whole burst onto frame 0 and does not sharpen;
// "default" is a call with the defaults, which sharpens at level 8 and fuses the sharpest 5 frames
// at most onto the sharpest.
void print_quality() {
  const Settings plain{.sharpen_level = 0, .fuse_whole_burst = true, .reference = 0};
  std::printf(
      "\nStrength level 4 and no crop. plain: sharpen level 0, frame 0 as reference, every frame"
      " fused. default: sharpen level 8, the sharpest frame as reference, at most 5 fused\n");
  std::printf("\nA burst of 480 x 360 with noise of 5, and an object that moves through it\n");
  std::printf("%6s %6s %18s %18s\n", "", "", "noise left", "ghost");
  std::printf("%6s %6s %9s %8s %9s %8s\n", "frames", "ISO", "plain", "default", "plain", "default");
  for (const int frames : {2, 5, 12}) {
    for (const float iso : {400.0f, 1600.0f}) {
      Settings settings = plain;
      settings.iso = iso;
      const Quality fused = measure_quality(frames, settings);
      // Names only the ISO, so every other setting keeps its default.
      const Quality by_default = measure_quality(frames, {.iso = iso});
      std::printf("%6d %6.0f %9.2f %8.2f %9.1f %8.1f\n", frames, iso, fused.noise_left,
                  by_default.noise_left, fused.ghost, by_default.ghost);
    }
  }

  std::printf("\nThe synthetic scene at 640 x 480, in dB from the clean scene\n");
  std::printf("%6s %6s %6s %10s %9s %8s\n", "frames", "ISO", "noise", "one frame", "plain",
              "default");
  for (const int frames : {5, 12}) {
    // Here the noise rises with the ISO, unlike in the first table, where it stays at 5.
    for (const auto& [iso, sigma] : {std::pair{400.0f, 5.0}, {1600.0f, 12.0}}) {
      Settings settings = plain;
      settings.iso = iso;
      const Fidelity fused = measure_fidelity(frames, sigma, settings);
      const Fidelity by_default = measure_fidelity(frames, sigma, {.iso = iso});
      std::printf("%6d %6.0f %6.0f %10.1f %9.1f %8.1f\n", frames, iso, sigma, fused.one_frame,
                  fused.result, by_default.result);
    }
  }
}

}  // namespace
}  // namespace velmora::test

int main(int argc, char** argv) {
  using namespace velmora;
  using namespace velmora::test;
  constexpr int kNoFusion = -1;

  // Has to be added first, as the summary takes its unit of time from the first row.
  add(kYardstick, kMainCase, warp_with_opencv);
  add("yardstick/copy_five_frames", kMainCase, copy_frames);
  for (const Case& c : kCases) add(std::string("call/") + c.name, c, &Camera::shoot, describe_call);
  add("stage/choose_reference", kMainCase, choose_reference);
  // These three share the alignment, so subtracting the first from either of the others estimates
  // what pre-sharpening or fusing adds.
  add("stage/align", kMainCase, road(false, kNoFusion));
  add("stage/align_and_pre_sharpen", kMainCase, road(true, kNoFusion));
  add("stage/align_and_fuse", kMainCase, road(false, kMultiScaleFusion));
  add("stage/sharpen_result", kMainCase, sharpen_result);

  // Takes the library's own flags out of argv, so whatever is left over is a mistake by the user.
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return EXIT_FAILURE;
  benchmark::RunSpecifiedBenchmarks();
  print_summary();
  // Runs whatever the filter selected, and has no influence on the exit status.
  print_quality();
  if (failed) std::fprintf(stderr, "A call failed.\n");
  return failed ? EXIT_FAILURE : EXIT_SUCCESS;
}
