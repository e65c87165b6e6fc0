// The multi-frame road with the two fusions that only its own interface selects.
#include <cmath>

#include "driver/multi_frame.h"
#include "platform/progress.h"
#include "platform/result.h"
#include "support/burst.h"
#include "support/host.h"

namespace velmora::test {
namespace {

// The noise put into the frames, in grey levels. flat_noise divides by it, so its limit is a share
// of that noise.
constexpr double kSigma = 5;

// One zoom to test. An empty crop stands for the whole frame, and big_zoom is what the median
// merge should report; the other fusion never reports it.
struct Zoom {
  const char* name;
  uint32_t format;
  int frame_width, frame_height;
  Rect crop;
  int width, height;
  bool big_zoom = false;

  bool cropped() const { return crop.right > 0; }
  Rect window() const { return cropped() ? crop : Rect{0, 0, frame_width, frame_height}; }
};

// The crops in the corners are small enough for big-zoom mode, but lie outside its window.
const Zoom kZooms[] = {
    {"Whole", 0x801, 256, 192, {}, 256, 192},
    {"Crop", 0x601, 256, 192, {51, 37, 201, 149}, 242, 180},
    {"BigZoom", 0x802, 384, 288, {136, 104, 248, 184}, 336, 240, true},
    {"TopLeft", 0x601, 256, 192, {0, 0, 80, 60}, 160, 120},
    {"TopRight", 0x801, 256, 192, {176, 0, 256, 60}, 160, 120},
    {"BottomLeft", 0x802, 256, 192, {0, 131, 81, 192}, 134, 102},
    {"BottomRight", 0x601, 256, 192, {176, 132, 256, 192}, 108, 80},
};

// With the settings that the entry makes at a low ISO figure and strength level 4.
int fuse(const TestHandle& context, int type, Burst& burst, Image* output, Rect crop,
         Progress* progress = nullptr) {
  _tag_VKT_INPUTINFO input = burst.input();
  const Image& frame = *input.frame[0];
  // The fusion is called directly, below the public entry, so the fields that it reads have to be
  // filled in here.
  context->crop_active = crop.right > 0;
  // The area in frame pixels: {51, 37, 201, 149} gives 150 x 112 = 16800, while a whole frame of
  // 256 x 192 gives 49152.
  context->crop_area =
      crop.right > 0 ? width_of(crop) * height_of(crop) : frame.width * frame.height;
  context->detection_scale = context->flow_scale = 1;
  context->noise_mode = kLowNoise;
  context->strengths.fill(20);
  return SuperRes_AModel(context.get(), input.frame, input.frame_count, 0, output, nullptr, type,
                         &crop, progress);
}

// The luma's error, as a share of a frame's noise, where the ideal picture is nearly level.
double flat_noise(Plane<const uint8_t> actual, Plane<const uint8_t> ideal) {
  constexpr int kReach = 4;
  double sum = 0, count = 0;
  // The margin keeps all nine probes inside the picture, as each lies up to kReach pixels away.
  for (int y = kReach; y < ideal.height - kReach; ++y) {
    for (int x = kReach; x < ideal.width - kReach; ++x) {
      bool is_flat = true;
      for (int i = 0; i < 9; ++i) {
        // Walks a 3 x 3 grid with kReach pixels between probes: i = 5 gives row 0 and column +1,
        // so the pixel 4 to the right.
        const int near = ideal.row(y + (i / 3 - 1) * kReach)[x + (i % 3 - 1) * kReach];
        is_flat &= std::abs(near - ideal.row(y)[x]) <= 3;
      }
      const int error = actual.row(y)[x] - ideal.row(y)[x];
      // is_flat counts as 0 or 1, so pixels near an edge add nothing to either sum.
      sum += is_flat * error * error;
      count += is_flat;
    }
  }
  // A root mean square error of 3 gives 3 / 5 = 0.6. Without any flat pixel, 0 / 0 gives NaN,
  // which fails the caller's upper limit instead of passing unseen.
  return std::sqrt(sum / count) / kSigma;
}

// The largest mean difference over a square of `side` pixels in `area`.
double worst_trace(Plane<const uint8_t> a, Plane<const uint8_t> b, const Rect& area, int side) {
  double worst = 0;
  // The squares overlap by half, so a trace that straddles two of them fills a good part of a
  // third. The side must be at least 2, or the step would be 0 and the loop endless.
  for (int top = area.top; top + side <= area.bottom; top += side / 2) {
    for (int left = area.left; left + side <= area.right; left += side / 2) {
      double sum = 0;
      for (int y = top; y < top + side; ++y) {
        for (int x = left; x < left + side; ++x) sum += a.row(y)[x] - b.row(y)[x];
      }
      // The differences keep their sign while they are summed, so noise cancels out and a ghost,
      // which leans one way, remains.
      worst = std::max(worst, std::abs(sum) / (side * side));
    }
  }
  return worst;
}

// In all frames but the first, and so slowly that a plain median would keep it.
void move_an_object_through(Burst& burst, const Rect& window) {
  const Position centre{(window.left + window.right) / 2.0, (window.top + window.bottom) / 2.0};
  for (int i = 1; i < std::ssize(burst.frames); ++i) {
    const Position at = burst.motions[i](centre);
    // The left edge starts 13 pixels before the centre in frame 1 and moves 2 per frame to 7
    // before it in frame 4. At 20 pixels wide, the object covers the centre in all four frames, so
    // a plain median of five would show it.
    const int left = static_cast<int>(at.x) - 15 + 2 * i, top = static_cast<int>(at.y) - 10;
    fill_plane(burst.frames[i].luma().crop({left, top, left + 20, top + 20}), 230);
  }
}

class FusionTypes : public ::testing::TestWithParam<Zoom> {};

TEST_P(FusionTypes, ShowTheWindowWithLessNoiseAndWithoutWhatOnlyOtherFramesShow) {
  const Zoom& zoom = GetParam();
  const Rect window = zoom.window();
  Burst burst({zoom.frame_width, zoom.frame_height, 5, zoom.format, kSigma, 6});  // five pitches
  move_an_object_through(burst, window);

  // The same window of the scene without noise, drawn at the output's size.
  const TestImage ideal(zoom.width, zoom.height, VELMORA_FORMAT_GREY);
  render_scene(*ideal, Homography::zoom(window, zoom.width, zoom.height));
  // Eight pixels of the frames, over which the reference's own noise averages out.
  const int side = 8 * zoom.width / width_of(window), x = zoom.width / 2, y = zoom.height / 2;
  // Reaches 16 frame pixels from the centre each way. The object stays within 13 across and 10
  // down, so its whole path is covered.
  const Rect path{x - 2 * side, y - 2 * side, x + 2 * side, y + 2 * side};

  for (const int type : {kMedianMerge, kSingleScaleFusion}) {
    SCOPED_TRACE(type);
    // The working memory is filled with 0xFF, so that reading a byte before writing it would not
    // pass as a zero.
    const TestHandle handle(8 << 20, 0xFF);
    TestImage output(zoom.width, zoom.height, zoom.format, 6);
    ASSERT_EQ(fuse(handle, type, burst, output.get(), zoom.crop), kOk);
    EXPECT_EQ(handle->big_zoom, zoom.big_zoom && type == kMedianMerge);
    EXPECT_TRUE(output.padding_intact());
    EXPECT_TRUE(shows_window(*output, window));
    EXPECT_LE(flat_noise(output.luma(), ideal.luma()), 0.75);
    EXPECT_LE(worst_trace(output.luma(), ideal.luma(), path, side), 3);
  }
}

INSTANTIATE_TEST_SUITE_P(Zooms, FusionTypes, ::testing::ValuesIn(kZooms),
                         [](const auto& test) { return test.param.name; });

TEST(MultiFrameRoad, GivesPlanesToADestinationWithoutThem) {
  for (const int type : {kMedianMerge, kSingleScaleFusion, kMultiScaleFusion}) {
    const TestHandle handle(8 << 20);
    // fuse leaves the level count alone, and the multi-scale fusion among the three types needs
    // one.
    handle->fusion_level_count = 1;
    Burst burst({48, 36, 2, VELMORA_FORMAT_I420});
    TestImage expected(62, 46, VELMORA_FORMAT_I420);
    ASSERT_EQ(fuse(handle, type, burst, expected.get(), {}), kOk);

    // Format and size are given but no planes or pitches. The call then takes planes from the
    // handle's memory, and they belong to the caller until they are freed below.
    Image output{VELMORA_FORMAT_I420, 62, 46, {}, {}};
    ASSERT_EQ(fuse(handle, type, burst, &output, {}), kOk);
    EXPECT_TRUE(handle.holds(output.plane[0]));
    EXPECT_TRUE(same_pixels(output, *expected)) << type;
    FreeOffscreenMemory(handle->memory, &output);
  }
}

TEST(MedianMergeRoad, StopsInEveryStageAndLooksForGhostsBeforeItSharpens) {
  // The number of polls from the merge's first to the end of the call. It has to follow any change
  // in how often the merge polls, or the boundary computed below moves.
  constexpr int kMergePolls = 33;
  const Burst original({64, 48, 3});
  const TestHandle handle(4 << 20);
  // Sharpening changes the frames in place, which lets the test tell from their pixels whether it
  // has run yet.
  handle->pre_sharpen_on = true;
  handle->sharpen_level = 8;
  handle->pre_sharpen_amount = 64;
  TestImage output(64, 48);
  Burst burst = original;
  Poller counter;
  // A complete run, after which burst holds the sharpened frames for comparison.
  ASSERT_EQ(fuse(handle, kMedianMerge, burst, output.get(), {}, counter.get()), kOk);
  EXPECT_FALSE(handle->cancelled);

  const int first_merge_poll = counter.polls() - kMergePolls;
  for (int poll = 0; poll <= first_merge_poll; ++poll) {
    Burst fresh = original;
    Poller poller(poll);
    EXPECT_EQ(fuse(handle, kMedianMerge, fresh, output.get(), {}, poller.get()), kCancelled)
        << poll;
    // This call leaves the flag set, unlike the public one, so it is read and cleared together
    // before the handle is used again.
    EXPECT_TRUE(handle->cancelled.exchange(false)) << poll;
    // A stop at any earlier poll must find frame 1 untouched, and a stop at the merge's first poll
    // must find it fully sharpened. Sharpening therefore lies between the last poll of the earlier
    // stages and the first of the merge.
    const bool is_merging = poll == first_merge_poll;
    EXPECT_TRUE(same_pixels(*fresh.frames[1], *(is_merging ? burst : original).frames[1])) << poll;
  }
}

}  // namespace
}  // namespace velmora::test
