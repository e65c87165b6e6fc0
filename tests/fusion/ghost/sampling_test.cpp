/*
 * Runs the luma warp and the chroma check with one shared model and compares them with averages of
 * source pixels worked out by hand. The model moves two columns left and one and a half rows down
 * in the source, so a sample is the truncated mean of two rows. Bytes that a function leaves alone
 * must still hold kUnwritten.
 */
#include <cstdlib>

#include "fusion/ghost/chroma_check.h"
#include "fusion/ghost/luma_warp.h"
#include "kpr/core/matrix.h"
#include "support/images.h"

namespace velmora::test {
namespace {

// A shift down and left, whose source positions start at x = 0 exactly in column 2.
const cv::Matx23f kModel(1, 0, -2 - 1.f / 65536, 0, 1, 1.5f);

TEST(GhostWarp, RepeatsTheEdgeWithACropAndIsZeroOutsideWithout) {
  TestPlane<uint8_t> source(80, 12, 1);
  Random random;
  fill_random(source.plane(), random);
  const auto between = [&](int x, int y) {
    // Output pixel (5, 3) is the mean of source column 3 in rows 4 and 5. Clamping makes row 10
    // use source row 11 twice.
    return (source.clamped(x - 2, y + 1) + source.clamped(x - 2, y + 2)) / 2;
  };
  const auto warped = [&](int crop_active) {
    TestPlane<uint8_t> result(80, 12);
    ivx::Mat dst = matrix_of(result.plane());
    const Rect crop{4, 4, 9, 8};
    ghost_warp_luma(matrix_of(source.plane()), dst, ivx::Mat(kModel), crop_active, 0, &crop);
    return result;
  };
  EXPECT_TRUE(follows(warped(0).plane(),
                      [&](int x, int y) { return x < 2 || y == 11 ? 0 : between(x, y); }));
  EXPECT_TRUE(follows(warped(1).plane(), [&](int x, int y) -> int {
    // With the crop active, columns from 42 on stay unwritten, and columns 0 to 2 take one source
    // row without mixing.
    if (x >= 42) return source.kUnwritten;
    return x <= 2 ? source.clamped(0, y + 1) : between(x, y);
  }));
}

TEST(ChromaCheck, MarksWhereEitherChannelDiffers) {
  for (const uint32_t format : {VELMORA_FORMAT_I420, VELMORA_FORMAT_NV21}) {
    TestImage frame(60, 24, format, 3), reference = frame;
    Random random;
    fill_random(*frame, random);
    fill_random(*reference, random);
    const auto chroma = [&](const TestImage& image, int channel, int x, int y) -> int {
      // The shift can only leave the plane on the left and at the bottom, so only those sides are
      // clamped.
      x = std::max(x, 0), y = std::min(y, 11);
      return format == VELMORA_FORMAT_I420 ? image.plane(1 + channel).row(y)[x]
                                           : image.plane(1).row(y)[2 * x + channel];
    };
    TestPlane<uint8_t> mask(30, 12, 2);
    ghost_chroma_check(mask.data(), mask.pitch(), frame.get(), reference->plane[1],
                       reference->plane[2], ivx::Mat(kModel), 120, nullptr);
    EXPECT_TRUE(follows(mask.plane(), [&](int x, int y) -> int {
      for (const int c : {0, 1}) {
        // Up to column 2 both reads fall on the same row, which turns the mean into a plain copy.
        const int value =
            (chroma(frame, c, x - 2, y + 1) + chroma(frame, c, x - 2, y + 1 + (x > 2))) / 2;
        // A difference of exactly 120 is not marked, and unmarked pixels are not written at all.
        if (std::abs(value - chroma(reference, c, x, y)) > 120) return 255;
      }
      return mask.kUnwritten;
    }));
  }
}

}  // namespace
}  // namespace velmora::test
