// The multi-scale and the single-scale fusion, on bursts whose motion is known.
#include <gtest/gtest.h>

#include "context/context.h"
#include "fusion/multi_scale.h"
#include "fusion/nlm/down4.h"
#include "fusion/nlm/weights.h"
#include "fusion/single_scale.h"
#include "platform/result.h"
#include "support/failing_heap.h"
#include "support/failing_threads.h"
#include "support/host.h"
#include "support/images.h"
#include "support/scene.h"

namespace velmora::test {
namespace {

constexpr uint32_t kI420 = VELMORA_FORMAT_I420, kNv21 = VELMORA_FORMAT_NV21;
constexpr int kMemory = 12 << 20;

// As numbers of levels.
constexpr int kSingleScale = -1, kGuide = -2;

struct Settings {
  // A negative value selects one of the other two entry points instead of a number of levels.
  int levels = 1;
  int grid = 12;
  // Left empty, it stands for the whole frame.
  Rect crop{};
  float strength = 20;
};

class Burst {
 public:
  static constexpr int kReference = 1;

  // Without a scene the frames are flat.
  Burst(int count, int width, int height, uint32_t format, double sigma, bool scene = true) {
    Random random;
    for (int f = 0; f < count; ++f) {
      // Motion grows with the distance from the reference: frame 0 is at -1, frame 1 at 0 and
      // frame 4 at 3, which gives shifts of -1.3, 0 and 3.9 in the first argument.
      const int away = f - kReference;
      const Homography motion =
          Homography::shake(1.3 * away, -0.8 * away, 0.1 * away, {width / 2.0, height / 2.0});
      TestImage& frame = frames.emplace_back(width, height, format, 1 + f);
      // The scene is drawn through the inverse of the motion, while the library is given the
      // motion itself. Flat frames carry the same models, though nothing in them shows the
      // movement.
      if (scene) render_scene(*frame, motion.inverse());
      add_noise(*frame, sigma, random);
      // The same matrix for each cell of the finest grid used, 12 x 12; a grid of 1 needs only the
      // first.
      models_.emplace_back(12 * 12, motion.to_floats());
    }
  }

  // Runs the entry point that settings.levels selects and returns its code. The map, the progress
  // callback and the grid reach the multi-scale call alone; the other two ignore them without
  // notice.
  int fuse(TestImage& output, Settings settings, void* memory = nullptr,
           _tag_PROCESSCB* progress = nullptr, Image* map = nullptr) {
    Context context;
    context.memory = memory;
    context.noise_mode = kLowNoise;
    PerFrame<Image*> images{};
    PerFrame<float*> models{};
    PerFrame<int> flags;
    flags.fill(kSmallShift);
    const int count = frames.size();
    for (int f = 0; f < count; ++f) {
      images[f] = frames[f].get();
      // Points at the first of 144 matrices of nine floats that lie one after another.
      models[f] = models_[f][0].data();
    }
    if (settings.levels == kGuide) {
      return Multi_Image_Fusion_Weighted_Sum_Guide(
          &context, images.data(), output.get(), models.data(), kReference, count, &settings.crop);
    }
    if (settings.levels == kSingleScale) {
      return Multi_Image_Fusion_Weighted_Sum(&context, images.data(), output.get(), models.data(),
                                             kReference, count, &settings.crop, nullptr,
                                             settings.strength);
    }
    return Multi_Image_Multi_Scale_Fusion_Weighted_Sum(
        memory, &context, images.data(), output.get(), map, models.data(), settings.grid,
        models.data(), kReference, count, &settings.crop, kLowNoise, settings.levels, nullptr,
        flags.data(), settings.strength, progress);
  }

  std::vector<TestImage> frames;

 private:
  std::vector<std::vector<std::array<float, 9>>> models_;
};

TEST(WeightedFusion, AveragesNoiseAway) {
  struct Case {
    int count, levels;
    double most;
  };
  // Averaging n frames leaves 1 / sqrt(n) of independent noise, 0.447 for five and 0.289 for
  // twelve. The limits of 0.55 and 0.4 leave room for frames that do not get full weight.
  for (const auto& [count, levels, most] :
       {Case{2, 1, 0.7}, {5, 1, 0.55}, {5, 3, 0.55}, {12, 0, 0.4}, {5, kSingleScale, 0.7}}) {
    Burst burst(count, 192, 160, kNv21, 5, false);
    TestImage output(192, 160, kNv21);
    const TestImage flat = output;
    ASSERT_EQ(burst.fuse(output, {.levels = levels}), kOk);
    for (int i = 0; i < 2; ++i) {
      // The noise was added with a sigma of 5, so a limit of 0.55 allows an rms error of 2.75.
      EXPECT_LT(rms_difference(output.plane(i), flat.plane(i)), 5 * most) << count << " " << levels;
    }
  }
}

TEST(WeightedFusion, AMovingObjectLeavesNoGhostAndLowersTheWeightMap) {
  Burst burst(5, 256, 128, kI420, 0, false);
  for (int f = 0; f < 5; ++f) {
    // The object is 32 pixels wide and moves by 44, so no two frames overlap: it is at 64..96 in
    // the reference and at 20..52, 108..140, 152..184 and 196..228 in the others.
    fill_plane(burst.frames[f].luma().crop({20 + 44 * f, 40, 52 + 44 * f, 72}), 200);
  }
  for (const int levels : {1, 3, kSingleScale}) {
    TestImage output(256, 128, kI420), map(256, 128, VELMORA_FORMAT_GREY, 3);
    ASSERT_EQ(burst.fuse(output, {.levels = levels}, nullptr, nullptr, map.get()), kOk);
    const Plane<uint8_t> shown = burst.frames[Burst::kReference].luma();
    // These parts hold the object's places in all the other frames and leave out the reference's
    // own, with a margin of 8 pixels. A ghost would show here.
    for (const Rect& part : {Rect{0, 0, 56, 128}, {104, 0, 256, 128}}) {
      EXPECT_LE(max_difference(output.luma().crop(part), shown.crop(part)), 3) << levels;
    }
    // The object itself fades a little: at every level, each other frame keeps the weight 1.
    EXPECT_LE(max_difference(output.luma(), shown), 12) << levels;
    // The single-scale call is not given the map.
    if (levels == kSingleScale) continue;
    // Inside the reference's object, where none of the other four frames agrees.
    EXPECT_EQ(map.luma().row(56)[80], 0);
    // Inside the object of frame 3 alone: three of the four others agree, and 255 * 3 / 4 is 191.
    EXPECT_EQ(map.luma().row(56)[168], 191);
    EXPECT_EQ(map.luma().row(127)[255], 255);
    EXPECT_TRUE(map.padding_intact());
  }
}

// The checksums hold every platform to the same bytes.
TEST(WeightedFusion, ShowsTheCropWhateverMemoryHeld) {
  struct Case {
    int count, width, height;
    uint32_t format;
    Settings settings;
    uint32_t checksum;
  };
  constexpr Rect kWhole{0, 0, 202, 150}, kCorner{101, 76, 201, 150};
  // The cases cover enlarging a crop, a crop at its own size, rows scaled on their own and a
  // strength of 0. A change to the output of any of them changes its checksum.
  constexpr Case kCases[] = {{4, 202, 150, kNv21, {1, 12, {}}, 0xDAA73365},
                             {2, 202, 150, kI420, {3, 12, {}}, 0x1D18235E},
                             {3, 250, 186, kI420, {2, 1, kCorner}, 0x7F73F15C},
                             {3, 100, 74, kNv21, {1, 1, kCorner}, 0xCFC1B72A},
                             {3, 202, 140, kNv21, {0, 12, kWhole}, 0x7A2DFB67},
                             {2, 202, 150, kI420, {kSingleScale, 1, {}}, 0xB73AE38F},
                             {3, 250, 186, kNv21, {kSingleScale, 1, kCorner, 0}, 0x770D5F02}};
  for (const auto& [count, width, height, format, settings, pinned] : kCases) {
    SCOPED_TRACE(testing::Message() << width << " x " << height << ", " << settings.levels);
    Burst burst(count, 202, 150, format, 2);
    TestImage output(width, height, format, 3), again = output, ideal = output;
    ASSERT_EQ(burst.fuse(output, settings, TestMemory(kMemory, 0).get()), kOk);
    {
      // The second run meets failing threads as well as other memory contents, and still has to
      // give the same bytes. The braces end the failures before the next case.
      const FailingThreads failing(2);
      ASSERT_EQ(burst.fuse(again, settings, TestMemory(kMemory, 0xFF).get()), kOk);
    }
    EXPECT_TRUE(same_pixels(*output, *again));
    EXPECT_TRUE(output.padding_intact());
    EXPECT_EQ(checksum(*output), pinned);

    // An empty crop has right = 0 and is replaced by the whole scene, so that the ideal image
    // shows the same part as the output.
    render_scene(*ideal,
                 Homography::zoom(settings.crop.right ? settings.crop : kWhole, width, height));
    for (int i = 0; i < Planes(*output).count(); ++i) {
      const Plane<uint8_t> plane = output.plane(i);
      const int w = plane.width, h = plane.height;
      // The last two columns and rows are measured by themselves, because in the whole plane an
      // error there would nearly vanish: two columns of 202 are about 1% of the pixels.
      for (const Rect& part : {Rect{0, 0, w, h}, {w - 2, 0, w, h}, {0, h - 2, w, h}}) {
        EXPECT_LT(rms_difference(plane.crop(part), ideal.plane(i).crop(part)), 6) << i;
      }
    }
  }
}

// At the crop's own size and with whole even shifts, each block of the single-scale fusion is the
// kernel's weighted sum of the frames' windows around it, with all four borders.
TEST(WeightedFusion, TheSingleScaleFusionSumsTheWindowsOfEachBlock) {
  constexpr int kWidth = 160, kHeight = 120;
  constexpr Rect kCrop{32, 24, 128, 88};
  // Even shifts move the half-size chroma by whole pixels too, so no frame needs interpolation and
  // the windows below can be cut straight from the frames.
  constexpr int kShifts[][2] = {{2, -2}, {0, 0}, {-4, 2}};
  constexpr float kStrength = 20;
  for (const uint32_t format : {kI420, kNv21}) {
    for (const int count : {2, 3}) {
      SCOPED_TRACE(testing::Message() << format << ", " << count << " frames");
      Random random;
      std::vector<TestImage> images;
      std::vector<std::array<float, 9>> models;
      PerFrame<Image*> frames{};
      PerFrame<float*> matrices{};
      for (int f = 0; f < count; ++f) {
        const Homography motion = Homography::shift(kShifts[f][0], kShifts[f][1]);
        TestImage& frame = images.emplace_back(kWidth, kHeight, format, f);
        render_scene(*frame, motion.inverse());
        add_noise(*frame, 4, random);
        models.push_back(motion.to_floats());
      }
      // Something that one frame alone shows.
      fill_plane(images[0].luma().crop({60, 40, 76, 56}), 250);
      // The pointers are taken only now, since both vectors may move their elements while they
      // grow.
      for (int f = 0; f < count; ++f) {
        frames[f] = images[f].get();
        matrices[f] = models[f].data();
      }

      Context context;
      context.noise_mode = kLowNoise;
      TestImage output(width_of(kCrop), height_of(kCrop), format, 3), expected = output;
      Rect crop = kCrop;
      ASSERT_EQ(
          Multi_Image_Fusion_Weighted_Sum(&context, frames.data(), output.get(), matrices.data(),
                                          Burst::kReference, count, &crop, nullptr, kStrength),
          kOk);

      const TestMemory memory(kMemory);
      __tag_FUSE_WEIGHT weights{};
      std::array<int, 8> smoothing;
      // The single-scale strength of 20 corresponds to 60 in each of the eight weight entries.
      smoothing.fill(static_cast<int>(3 * kStrength));
      ASSERT_EQ(Initi_Image_Weight_Param(memory.get(), &weights, smoothing.data(), 8), kOk);
      _tag_NLMARRAYINFO arrays{};
      ASSERT_EQ(AllocNLMArrayMemory(memory.get(), count, GetNLMArrayMemory_Down4(12), &arrays),
                kOk);
      // The crop of 96 x 64 is cut into 8 x 8 blocks of 12 x 8. Sizes are rounded down to a
      // multiple of 4, and the last column and row take what remains.
      const int block_width = output->width / 8 & ~3, block_height = output->height / 8 & ~3;
      for (int row = 0; row < 8; ++row) {
        for (int column = 0; column < 8; ++column) {
          const int x = column * block_width, y = row * block_height;
          const int width = column == 7 ? output->width - x : block_width;
          const int height = row == 7 ? output->height - y : block_height;
          std::vector<Image> windows;
          for (int f = 0; f < count; ++f) {
            // The window starts 8 pixels outside the block, moved by the frame's shift. The crop
            // lies far enough inside for every window to stay within its frame: the leftmost
            // starts at 32 - 8 - 4 = 20.
            const int left = kCrop.left + x - 8 + kShifts[f][0];
            const int top = kCrop.top + y - 8 + kShifts[f][1];
            windows.push_back(
                view_of(*images[f], {left, top, left + width + 16, top + height + 16}));
          }
          // A view into expected, so each fused block lands directly in its place.
          Image fused = view_of(*expected, {x, y, x + width, y + height});
          int borders[] = {8, 8, 8, 8};
          ASSERT_EQ(
              image_fusion_weighted_sum(windows.data(), &fused, &arrays, 8, &weights,
                                        Burst::kReference, count, borders, nullptr, 1, nullptr),
              kOk);
        }
      }
      FreeNLMArrayMemory(memory.get(), count, &arrays);
      Release_Image_Weight_Param(memory.get(), &weights);
      EXPECT_TRUE(same_pixels(*output, *expected));
    }
  }
}

TEST(WeightedFusion, KeepsTheFramesInRegisterWhenOnlyTheRowsAreScaled) {
  Burst burst(5, 202, 150, kNv21, 2);
  // The width stays at 202 while 150 rows become 136, so a test of the width alone would take this
  // for an unscaled output.
  for (const Settings& settings : {Settings{1, 12}, {1, 1}, {kSingleScale}}) {
    TestImage output(202, 136, kNv21), ideal = output;
    ASSERT_EQ(burst.fuse(output, settings), kOk);
    render_scene(*ideal, Homography::zoom({0, 0, 202, 150}, 202, 136));
    // Frames out of register would blur the scene and raise the error against the ideal, which has
    // no noise.
    EXPECT_LT(rms_difference(output.luma(), ideal.luma()), 2) << settings.levels << settings.grid;
  }
}

TEST(WeightedFusion, WritesEveryPixelOfSmallAndOddOutputs) {
  for (const uint32_t format : {kI420, kNv21}) {
    // The frames are rounded down to even sizes, so the output of 35 x 33 is one pixel larger each
    // way than its frames of 34 x 32.
    for (const auto& [width, height] : {std::pair{2, 2}, {6, 34}, {30, 10}, {35, 33}}) {
      Burst burst(2, width & ~1, height & ~1, format, 0, false);
      for (const int levels : {0, 3, kSingleScale}) {
        TestImage output(width, height, format, 1);
        const TestImage flat = output;
        // Cleared after flat was copied, so that a pixel the fusion leaves out stays 0 and
        // differs. Without noise the result has to match exactly.
        for (const Plane<uint8_t> plane : Planes(*output)) fill_plane(plane, 0);
        ASSERT_EQ(burst.fuse(output, {.levels = levels}), kOk);
        EXPECT_TRUE(same_pixels(*output, *flat)) << width << " " << levels;
        EXPECT_TRUE(output.padding_intact());
      }
    }
  }
}

TEST(WeightedFusion, TheGuideFormWritesNothing) {
  Burst burst(3, 70, 50, kNv21, 5);
  TestImage output(70, 50, kNv21);
  ASSERT_EQ(burst.fuse(output, {.levels = kGuide}, TestMemory(kMemory).get()), kOk);
  // The frames show a scene with noise, so fused pixels written to the output would differ from a
  // fresh image.
  EXPECT_TRUE(same_pixels(*output, *TestImage(70, 50, kNv21)));
}

TEST(WeightedFusion, GivesEachChromaPlaneItsOwnPitch) {
  Burst burst(3, 64, 48, kI420, 5);
  for (const int levels : {2, kSingleScale}) {
    TestImage expected(64, 48, kI420), output(64, 48, kI420, 2);
    ASSERT_EQ(burst.fuse(expected, {.levels = levels}), kOk);
    const TestPlane<uint8_t> v(32, 24, 9);
    // The third plane now lies in separate memory with another pitch than the second. Code that
    // used one chroma pitch for both would write V askew.
    output->plane[2] = v.data();
    output->pitch[2] = v.pitch();
    ASSERT_EQ(burst.fuse(output, {.levels = levels}), kOk);
    EXPECT_TRUE(same_pixels(*output, *expected)) << levels;
    EXPECT_TRUE(v.padding_intact());
  }
}

TEST(WeightedFusion, ReturnsTheFailureOfABlockWarp) {
  Burst burst(2, 65540, 2, kNv21, 0, false);  // too wide to be resampled
  TestImage output(16, 2, kNv21);
  // The code of the failed warp must come back through each entry point, and with either grid.
  for (const int grid : {1, 12}) EXPECT_EQ(burst.fuse(output, {.grid = grid}), kUnsupported);
  for (const int levels : {kSingleScale, kGuide}) {
    EXPECT_EQ(burst.fuse(output, {.levels = levels}), kUnsupported);
  }
}

TEST(WeightedFusion, ReportsAMissingEventAndACancelAtAnyPoll) {
  Burst burst(3, 24, 24, kNv21, 5);
  TestImage output(24, 24, kNv21);
  const TestImage untouched = output;
  const TestMemory memory(kMemory);
  EXPECT_EQ(burst.fuse(output, {}, memory.get(), Poller(0).get()), kCancelled);
  {
    const FailingHeap failing(HeapRequests::kEvents);
    EXPECT_EQ(burst.fuse(output, {}, memory.get()), kEventFailed);
  }
  // Neither the early cancel nor the missing event may have written a pixel.
  EXPECT_TRUE(same_pixels(*output, *untouched));

  // A first run without a cancel counts the polls; the loop then cancels at one after another. All
  // runs share one memory, so blocks kept by a cancelled run would be missing from the later ones.
  Poller counter;
  ASSERT_EQ(burst.fuse(output, {.levels = 2}, memory.get(), counter.get()), kOk);
  for (int poll = 1; poll < counter.polls(); ++poll) {
    EXPECT_EQ(burst.fuse(output, {.levels = 2}, memory.get(), Poller(poll, poll).get()), kCancelled)
        << poll;
  }
}

TEST(WeightedFusion, ShortMemoryGivesFourAndLeavesNothing) {
  Burst burst(2, 18, 18, kI420, 5);
  TestImage output(18, 18, kI420);
  for (const int levels : {1, kSingleScale, kGuide}) {
    int result = kOutOfMemory;
    // Grows the memory until the result is no longer kOutOfMemory, so the fusion fails at many
    // different allocations on the way. The step grows with the size, 65 bytes at first, to limit
    // the number of runs.
    for (int size = 64; result == kOutOfMemory; size += 64 + size / 64) {
      result = burst.fuse(output, {.levels = levels}, TestMemory(size).get());
    }
    // The first other result has to be success; a shortage reported under another code would end
    // the loop and fail here.
    EXPECT_EQ(result, kOk);
  }
}

}  // namespace
}  // namespace velmora::test
