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

}  // namespace

Quality measure_quality(int frame_count, float iso) {
  constexpr Rect kFlat{200, 150, 360, 290}, kMeasured{220, 170, 340, 270};
  constexpr Rect kTrack{20, 20, 280, 100};

  Burst burst({480, 360, frame_count, VELMORA_FORMAT_NV12, 0});
  for (int i = 0; i < frame_count; ++i) {
    const Plane<uint8_t> luma = burst.frames[i].luma();
    const int left = 40 + 180 * i / (frame_count - 1);
    fill_plane(luma.crop(kFlat), kGround);
    fill_plane(luma.crop(kTrack), kGround);
    fill_plane(luma.crop({left, 44, left + 32, 76}), kObject);
  }
  const TestImage clean = burst.frames[0];
  Random random;
  for (const TestImage& frame : burst.frames) add_noise(*frame, kSigma, random);

  const TestHandle handle;
  VKT_Set_FusionNum(handle.get(), frame_count);
  TestImage output(480, 360);
  _tag_VKT_PARAM param{0, 4, 0, 0, {}, 0, iso};
  EXPECT_EQ(enhance(handle.get(), burst, output, param), VELMORA_OK);

  const Plane<uint8_t> luma = output.luma();
  Quality quality{rms_difference(luma.crop(kMeasured), clean.luma().crop(kMeasured)) / kSigma, 0};
  for (int left = 84; left < 260; left += 8) {
    const double error = mean_of(luma.crop({left, 56, left + 8, 64})) - kGround;
    quality.ghost = std::max(quality.ghost, std::abs(error));
  }
  return quality;
}

}  // namespace velmora::test
