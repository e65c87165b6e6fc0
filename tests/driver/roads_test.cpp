// Both roads from end to end, through the public interface, against the scene itself.
#include "platform/result.h"
#include "support/burst.h"
#include "support/host.h"
#include "support/quality.h"

namespace velmora::test {
namespace {

// One zoom with the checksums expected from one frame and from a burst. An empty crop stands for
// the whole frame.
struct Zoom {
  const char* name;
  uint32_t format;
  int frame_width, frame_height;
  Rect crop;
  int width, height;
  float iso = 400;
  // Of the outputs, the same on every platform. Only a change of the arithmetic may move them.
  uint32_t single_sum = 0;
  uint32_t burst_sum = 0;

  bool cropped() const { return crop.right > 0; }
  Rect window() const { return cropped() ? crop : Rect{0, 0, frame_width, frame_height}; }
};

// The crops lie on the grid of 4 pixels to which the single-frame road rounds them.
const Zoom kZooms[] = {
    {"Same", 0x801, 320, 240, {}, 320, 240, 400, 0x5764B3DC, 0xE7F953F1},
    {"SameAtHighIso", 0x601, 322, 242, {}, 322, 242, 1600, 0x9F2D5B7F, 0x698DEA11},
    {"Packed", 0x501, 322, 240, {}, 322, 240, 400, 0x41B60C23, 0xA0912C70},
    {"Smaller", 0x802, 320, 240, {}, 226, 170, 400, 0x70AECCE1, 0x3E9EDF53},
    {"Lower", 0x801, 320, 240, {}, 320, 224, 400, 0x148397FD, 0xA7C48402},
    {"CropOnly", 0x601, 320, 240, {100, 80, 260, 200}, 160, 120, 400, 0x2938F5A7, 0xCD9EEA49},
    {"CornerAtHighIso",
     0x802,
     320,
     240,
     {160, 120, 320, 240},
     402,
     302,
     1600,
     0x3F3EFFAA,
     0x0A7FF040},
    {"PackedZoom", 0x501, 320, 240, {0, 0, 120, 92}, 440, 338, 400, 0xF1F3A043, 0x2D694B79},
    {"Twice", 0x801, 320, 240, {120, 80, 220, 156}, 400, 304, 400, 0xC68B26D8, 0x5B23F0F1},
    {"TwiceAndABit", 0x601, 320, 240, {120, 80, 220, 156}, 406, 310, 400, 0x91738A15, 0x77363F67},
    {"Thrice", 0x802, 320, 240, {120, 80, 200, 140}, 480, 360, 400, 0x012BC979, 0x4E977EFF},
    {"ThriceLessABit", 0x801, 320, 240, {120, 80, 200, 140}, 472, 354, 400, 0x22AF8822, 0xAAECCEF2},
    {"FourTimes", 0x601, 320, 240, {120, 80, 184, 128}, 512, 384, 1600, 0xAD4AAFC8, 0x3386170B},
    {"FourTimesLessABit",
     0x801,
     320,
     240,
     {120, 80, 184, 128},
     500,
     376,
     400,
     0xFDCCCDFF,
     0x99BCDBC6},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Zoom.
// Without it, a failure would print the raw bytes of the struct.
void PrintTo(const Zoom& zoom, std::ostream* out) { *out << zoom.name; }

class Roads : public ::testing::TestWithParam<std::tuple<Zoom, int>> {};

TEST_P(Roads, ShowTheWindowToTheLastPixelWhateverTheMemoryHeld) {
  const auto& [zoom, count] = GetParam();
  const Burst original({zoom.frame_width, zoom.frame_height, count, zoom.format, 3, 6});
  const bool packed = zoom.format == VELMORA_FORMAT_YUYV;

  // The structured binding is copied into the lambda by name, because not every compiler can
  // capture one by reference.
  const auto call = [&, zoom = zoom](uint8_t fill) {
    // The same byte fills the working memory and, below, the output. Two runs with different bytes
    // can agree only if nothing is read before it is written and no output pixel is left out.
    const TestHandle handle(16 << 20, fill);
    Burst burst = original;
    TestImage output(zoom.width, zoom.height, zoom.format, 6);
    for (const Plane<uint8_t> plane : Planes(*output)) fill_plane(plane, fill);
    _tag_VKT_PARAM param{0, 4, 2, 0, zoom.crop, 0, zoom.iso};
    // EXPECT and not ASSERT, since a fatal assertion returns nothing and this lambda returns an
    // image.
    EXPECT_EQ(enhance(handle.get(), burst, output, param), kOk);
    // The padding is checked only for formats other than the packed one.
    EXPECT_TRUE(packed || output.padding_intact());
    EXPECT_TRUE(packed || std::ranges::all_of(burst.frames, &TestImage::padding_intact));
    return output;
  };
  Reports reports;
  const TestImage output = call(0x00);
  EXPECT_TRUE(shows_window(*output, zoom.window()));
  EXPECT_TRUE(same_pixels(*call(0xFF), *output));
  EXPECT_TRUE(reports.take().empty());
  // The output is fully determined by its input, so an exact sum is possible. A changed sum means
  // changed arithmetic, even when the picture still looks right.
  EXPECT_EQ(checksum(*output), count == 1 ? zoom.single_sum : zoom.burst_sum);
}

// 14 zooms, each with one frame and with three, make 28 tests.
INSTANTIATE_TEST_SUITE_P(Zooms, Roads,
                         ::testing::Combine(::testing::ValuesIn(kZooms), ::testing::Values(1, 3)),
                         [](const auto& test) {
                           // Gives names such as SameSingle and SameBurst. GoogleTest needs them
                           // unique, so two zooms must not share a name.
                           return std::get<0>(test.param).name +
                                  std::string(std::get<1>(test.param) == 1 ? "Single" : "Burst");
                         });

TEST(LargeOutputs, ShowTheWindowOnBothRoads) {
  if (kSlowBuild) GTEST_SKIP() << "24 megapixels take minutes here";
  const Zoom zooms[] = {{"", 0x801, 4200, 2800, {}, 6000, 4000},
                        {"", 0x601, 3000, 2000, {}, 6000, 4000},
                        {"", 0x802, 1600, 1200, {40, 100, 1540, 1100}, 6004, 4004},
                        {"", 0x801, 640, 480, {100, 60, 600, 436}, 4004, 3000}};
  const TestHandle handle;
  for (const Zoom& zoom : zooms) {
    Burst burst({zoom.frame_width, zoom.frame_height, 2, zoom.format, 3});
    // The single frame is the first of the same burst, so both roads start from identical pixels.
    Burst single = burst;
    single.frames.pop_back();
    for (Burst* frames : {&single, &burst}) {
      TestImage output(zoom.width, zoom.height, zoom.format, 2);
      // With the luma at 0 beforehand, a last pixel above 0 proves that the call reached the
      // bottom right corner.
      fill_plane(output.luma(), 0);
      _tag_VKT_PARAM param{0, 4, 2, 0, zoom.crop, 0, 500};
      ASSERT_EQ(enhance(handle.get(), *frames, output, param), kOk);
      EXPECT_TRUE(shows_window(*output, zoom.window())) << zoom.frame_width;
      EXPECT_GT(output.luma().row(zoom.height - 1)[zoom.width - 1], 0);
      EXPECT_TRUE(output.padding_intact());
      // An output of 6000 x 4000 is beyond the largest size with normal sharpening, so at strength
      // 4 the ISO figure 500 is lowered to 400. 4004 x 3000 is below it and keeps 500.
      EXPECT_EQ(param.iso, zoom.width >= 6000 ? 400 : 500);
    }
  }
}

// A camera's noise after demosaicing: each grain spreads over a few samples of its channel.
void add_grain(const Image& image, Random& random) {
  const Planes planes(image);
  for (int i = 0; i < planes.count(); ++i) {
    // The distance to the next sample of the same channel. With two bytes per pixel a chroma
    // sample returns after 4 bytes; elsewhere the channels simply alternate. A wrong step would
    // mix the grain of different channels.
    const int step = planes.layout().pixel_bytes == 2 ? 4 : planes.channels(i);
    // The margin of two steps and two rows gives the last pixel a full 3 x 3 neighbourhood.
    const TestPlane<float> white(planes[i].width + 2 * step, planes[i].height + 2);
    paint(white.plane(), [&](int, int) { return random.normal(); });
    paint(planes[i], [&](int x, int y) {
      float sum = 0;
      // k = 5 reads two steps to the right and one row down.
      for (int k = 0; k < 9; ++k) sum += white.at(x + k % 3 * step, y + k / 3);
      // Nine independent draws of deviation 1 add up to a deviation of 3, so dividing by 3 and
      // multiplying by 5 gives grain of 5 grey levels.
      return planes[i].row(y)[x] + 0.5f + 5 * sum / 3;
    });
  }
}

TEST(SingleFrameRoad, ComesBackCleanerInEveryFormat) {
  const TestHandle handle;
  for (const uint32_t format : {0x601, 0x801, 0x802, 0x501}) {
    for (const Rect crop : {Rect{0, 0, 160, 120}, Rect{40, 32, 120, 92}}) {
      const TestImage grey(160, 120, format, 4);
      Burst burst({2, 2});
      // Replaces the tiny frame that the burst was built with, so the burst serves only as a
      // container.
      burst.frames[0] = TestImage(grey);
      Random random;
      add_grain(*burst.frames[0], random);

      TestImage output(width_of(crop), height_of(crop), format, 4);
      _tag_VKT_PARAM param{0, 7, 8, 0, crop, 0, 400};
      ASSERT_EQ(enhance(handle.get(), burst, output, param), kOk);
      for (int i = 0; i < Planes(*output).count(); ++i) {
        // The grain went in at about 5 levels, so 4.5 asks for a real reduction in every plane,
        // chroma included.
        EXPECT_LT(rms_difference(output.plane(i), grey.plane(i)), 4.5) << std::hex << format;
      }
    }
  }
}

TEST(SingleFrameRoad, StaysInsideFramesOfAwkwardSizes) {
  const TestHandle handle;
  // From a 2 x 2 frame enlarged 16 times, through a crop with an odd corner and odd sides, to the
  // last 2 x 2 pixels of a frame enlarged 3 times. In all of them a filter's reach is wider than
  // the picture it works on.
  const Zoom zooms[] = {{"", 0x801, 2, 2, {}, 2, 2},
                        {"", 0x601, 2, 2, {}, 32, 32},
                        {"", 0x601, 30, 22, {1, 1, 30, 22}, 58, 42},
                        {"", 0x802, 30, 22, {28, 20, 30, 22}, 6, 6}};
  for (const Zoom& zoom : zooms) {
    Burst burst({zoom.frame_width, zoom.frame_height, 1, zoom.format, 0, 2});
    // A level picture must stay level through any scaling or smoothing, so a value other than 200
    // in the output betrays a sample taken from outside the frame.
    for (const Plane<uint8_t> plane : Planes(*burst.frames[0])) fill_plane(plane, 200);
    TestImage output(zoom.width, zoom.height, zoom.format);
    _tag_VKT_PARAM param{0, 4, 8, 0, zoom.crop, 0, 400};
    ASSERT_EQ(enhance(handle.get(), burst, output, param), kOk);
    for (const Plane<uint8_t> plane : Planes(*output)) {
      EXPECT_TRUE(follows(plane, [](int, int) { return 200; }));
    }
    // The road must not write past the edge of its input either.
    EXPECT_TRUE(burst.frames[0].padding_intact());
  }
}

TEST(MultiFrameRoad, ACropThatIsNotInForceMeansTheWholeFrame) {
  const TestHandle handle;
  const Burst original({128, 96, 2});
  std::vector<uint32_t> sums;
  // An empty crop, one of the frame's full height, one that starts left of the frame, and one
  // whose right and bottom lie before its left and top. None of them counts as a crop.
  for (const Rect crop : {Rect{}, Rect{16, 0, 80, 96}, Rect{-8, 8, 64, 48}, Rect{90, 60, 20, 10}}) {
    Burst burst = original;
    TestImage output(128, 96);
    _tag_VKT_PARAM param{0, 4, 8, 0, crop, 0, 400};
    ASSERT_EQ(enhance(handle.get(), burst, output, param), kOk);
    sums.push_back(checksum(*output));
  }
  // Four equal checksums: each call must give the picture that the empty crop gives.
  EXPECT_EQ(sums, std::vector(4, sums[0]));
}

TEST(MultiFrameRoad, ACropAtAnOddColumnKeepsItsColours) {
  const TestHandle handle;
  // In NV21 two columns share one pair of chroma bytes, and an odd left edge falls in the middle
  // of a pair. Starting the chroma one byte off would swap the two colours.
  for (const Rect crop : {Rect{61, 41, 221, 161}, Rect{1, 1, 161, 121}}) {
    Burst burst({320, 240, 3, VELMORA_FORMAT_NV21, 3});
    TestImage output(160, 120, VELMORA_FORMAT_NV21);
    _tag_VKT_PARAM param{0, 4, 0, 0, crop, 0, 400};
    ASSERT_EQ(enhance(handle.get(), burst, output, param), kOk);
    EXPECT_TRUE(shows_window(*output, crop));
  }
}

TEST(MultiFrameRoad, RemovesNoiseAndLeavesNoGhost) {
  // One figure on each side of ISO 800, where the entry changes its noise settings.
  for (const float iso : {100.0f, 1600.0f}) {
    // Sharpening is off, as it would raise the remaining noise and blur what the limit says about
    // the fusion.
    const Quality quality = measure_quality(
        5, {.iso = iso, .sharpen_level = 0, .fuse_whole_burst = true, .reference = 0});
    EXPECT_LE(quality.noise_left, 0.6) << "ISO " << iso;
    EXPECT_LE(quality.ghost, 3) << "ISO " << iso;
  }
}

}  // namespace
}  // namespace velmora::test
