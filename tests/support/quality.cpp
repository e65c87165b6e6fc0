/*
 * Measures a fusion call on synthetic bursts whose ideal result is known. Both measurements build
 * a burst, pass it through fuse, and compare the output with a clean picture as seen from the
 * reference frame, whose index fuse returns. One reads the noise left in a flat area and traces of
 * a moving object, the other the signal-to-noise ratio over nearly the whole frame.
 */
#include "support/quality.h"

#include <cmath>
#include <numeric>

#include "support/burst.h"
#include "support/host.h"

namespace velmora::test {
namespace {

constexpr double kSigma = 5;
constexpr int kGround = 100;
constexpr int kObject = 220;

double mean_of(Plane<const uint8_t> plane) {
  int sum = 0;
  for (int y = 0; y < plane.height; ++y) {
    sum = std::accumulate(plane.row(y), plane.row(y) + plane.width, sum);
  }
  return static_cast<double>(sum) / plane.width / plane.height;
}

double psnr(Plane<const uint8_t> a, Plane<const uint8_t> b) {
  // A difference of 5 grey levels gives 20 * log10(51), about 34.2 dB; equal planes give infinity.
  return 20 * std::log10(255 / rms_difference(a, b));
}

// Makes the call, and returns the reference that it used.
int fuse(Burst& burst, TestImage& output, const Settings& settings) {
  const TestHandle handle;
  if (settings.fuse_whole_burst) VKT_Set_FusionNum(handle.get(), burst.frames.size());
  _tag_VKT_PARAM param = default_param();
  param.iso = settings.iso;
  param.sharpen_level = settings.sharpen_level;
  param.reference_index = settings.reference;
  EXPECT_EQ(enhance(handle.get(), burst, output, param), VELMORA_OK);
  // Read back after the call, because the value passed in may be the default of -10, which is no
  // frame's index.
  return param.reference_index;
}

}  // namespace

Quality measure_quality(int frame_count, const Settings& settings) {
  constexpr Rect kFlat{200, 150, 360, 290}, kMeasured{220, 170, 340, 270};
  constexpr Rect kTrack{20, 20, 280, 100};

  constexpr int kSide = 32, kMargin = 12;
  // Runs from 40 in the first frame to 220 in the last, as 40, 85, 130, 175, 220 for five. The
  // division needs at least two frames.
  const auto object_left = [&](int frame) { return 40 + 180 * frame / (frame_count - 1); };

  Burst burst({480, 360, frame_count, VELMORA_FORMAT_NV12, 0});
  for (int i = 0; i < frame_count; ++i) {
    const Plane<uint8_t> luma = burst.frames[i].luma();
    const int left = object_left(i);
    fill_plane(luma.crop(kFlat), kGround);
    fill_plane(luma.crop(kTrack), kGround);
    fill_plane(luma.crop({left, 44, left + kSide, 44 + kSide}), kObject);
  }
  // Copied before the noise is added. The measured flat area is the same in each frame, so frame 0
  // serves for any reference.
  const TestImage clean = burst.frames[0];
  Random random;
  for (const TestImage& frame : burst.frames) add_noise(*frame, kSigma, random);

  TestImage output(480, 360);
  const int kept = object_left(fuse(burst, output, settings));

  const Plane<uint8_t> luma = output.luma();
  Quality quality{rms_difference(luma.crop(kMeasured), clean.luma().crop(kMeasured)) / kSigma, 0};
  for (int left = 36; left < 260; left += 8) {
    // Skips the blocks that touch the reference's own object or its margin. With the object kept
    // at 130, columns 118 to 173 are barred, so the blocks at 116 to 172 drop out and those at 108
    // and 180 count.
    if (left + 8 > kept - kMargin && left < kept + kSide + kMargin) continue;
    const double error = mean_of(luma.crop({left, 56, left + 8, 64})) - kGround;
    quality.ghost = std::max(quality.ghost, std::abs(error));
  }
  return quality;
}

Fidelity measure_fidelity(int frame_count, double sigma, const Settings& settings) {
  constexpr int kWidth = 640, kHeight = 480;
  constexpr Rect kInside{16, 16, kWidth - 16, kHeight - 16};
  Burst burst({kWidth, kHeight, frame_count, VELMORA_FORMAT_NV12, sigma});
  // Keeps the frames as they were taken, since fuse receives the burst by a non-const reference.
  const Burst taken = burst;

  TestImage output(kWidth, kHeight);
  const int reference = fuse(burst, output, settings);
  TestImage clean(kWidth, kHeight);
  render_scene(*clean, burst.motions[reference].inverse());

  const Plane<const uint8_t> truth = clean.luma().crop(kInside);
  return {psnr(taken.frames[reference].luma().crop(kInside), truth),
          psnr(output.luma().crop(kInside), truth)};
}

}  // namespace velmora::test
