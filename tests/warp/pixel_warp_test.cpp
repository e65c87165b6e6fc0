/*
 * Checks the affine and homography warps against answers obtained another way. The scene tests
 * draw one scene plain, as the source, and again through the motion, then bound the RMS
 * difference. The others predict each pixel from a model that takes an output position to a source
 * position.
 */
#include "warp/pixel_warp.h"

#include <cmath>

#include "kpr/core/matrix.h"
#include "platform/result.h"
#include "support/images.h"
#include "support/scene.h"

namespace velmora::test {
namespace {

TEST(AffineWarp, ShowsTheMovedScene) {
  for (const uint32_t format : {VELMORA_FORMAT_NV21, VELMORA_FORMAT_I420}) {
    TestImage source(120, 100, format, 3), warped(80, 60, format, 1), ideal(80, 60, format);
    const Homography motion = Homography::shake(17.3, 20.6, 3, {40, 30});
    render_scene(*source);
    render_scene(*ideal, motion);
    EXPECT_EQ(img_affine_warp(nullptr, source.get(), warped.get(), motion.to_floats().data()), kOk);
    for (int i = 0; i < Planes(*ideal).count(); ++i) {
      EXPECT_LT(rms_difference(warped.plane(i), ideal.plane(i)), 3);
    }
  }
}

TEST(AffineWarp, TruncatesAndTakesTheNearestPixelOutside) {
  Random random;
  for (const int side : {1, 2, 12}) {
    TestImage source(side, side, VELMORA_FORMAT_I420), warped(15, 17, VELMORA_FORMAT_I420, 2);
    fill_random(*source, random);
    float model[] = {1, 0, -1.5, 0, 1, -2};
    img_affine_warp(nullptr, source.get(), warped.get(), model);
    EXPECT_TRUE(follows(warped.luma(), [&](int x, int y) {
      const uint8_t* row = source.luma().clamped_row(y - 2);
      // The model reads from (x - 1.5, y - 2), halfway between pixels x - 2 and x - 1. Blending
      // also needs a row below, so y = side + 1, which lands on the last row, already takes a
      // single pixel. With side 1 nothing is inside.
      const bool inside = x >= 2 && x <= side && y >= 2 && y <= side;
      return inside ? (row[x - 2] + row[x - 1]) / 2 : row[std::clamp(x - 2, 0, side - 1)];
    }));

    float wild[] = {NAN, 1e30, 0, -INFINITY, 1, 0};
    img_affine_warp(nullptr, source.get(), warped.get(), wild);
    EXPECT_TRUE(warped.padding_intact());
  }
}

TEST(PixelHomography, ShowsTheMovedScene) {
  TestImage source(120, 100, VELMORA_FORMAT_GREY, 3), scene(80, 60, VELMORA_FORMAT_GREY);
  Homography motion{{1.02, 0.03, 9.4, -0.02, 0.97, 12.7, 2e-4, -3e-4, 1}};
  render_scene(*source);
  render_scene(*scene, motion);
  const TestPlane<uint8_t> warped(70, 40, 1);
  ivx::Mat from = matrix_of(source.luma()), to = matrix_of(warped.plane());
  ivx::Mat model(3, 3, CV_64F, motion.m.data());
  // The tile's corner (10, 20) is added before the model applies, so the result matches that crop
  // of the full scene.
  Img_Block_Warp(to, model, from, 10, 20);
  EXPECT_LT(rms_difference(warped.plane(), scene.luma().crop({10, 20, 80, 60})), 3);
}

TEST(PixelHomography, RepeatsTheEdgeForOnePixelAndIsBlackBeyond) {
  const TestPlane<uint8_t> source(2, 1), warped(9, 1);
  source.at(0, 0) = 100;
  source.at(1, 0) = 201;
  // Output x reads from 0.5x - 1.5: x = 1 gives -1, still the edge, x = 4 gives 0.5, hence 150,
  // and x = 8 gives 2.5, black. The last element counts as 1; dividing by 7 would bring x = 0
  // within reach of the edge.
  double h[] = {0.5, 0, -1.5, 0, 1, 0.5, 0, 0, 7};
  ivx::Mat from = matrix_of(source.plane()), to = matrix_of(warped.plane()), model(3, 3, CV_64F, h);
  Img_Block_Warp(to, model, from, 0, 0);
  const int expected[] = {0, 100, 100, 100, 150, 201, 201, 201, 0};
  EXPECT_TRUE(follows(warped.plane(), [&](int x, int) { return expected[x]; }));

  h[6] = NAN;
  Img_Block_Warp(to, model, from, 0, 0);
  EXPECT_TRUE(follows(warped.plane(), [](int, int) { return 0; }));
}

TEST(PixelHomography, GivesEachCellItsModelAndLeavesTheRest) {
  constexpr int kColumns = 2, kRows = 12;
  Random random;
  const TestPlane<uint8_t> source(80, 110), warped(39, 100, 2);
  fill_random(source.plane(), random);
  std::vector<std::array<double, 9>> cells;
  for (int i = 0; i < kColumns * kRows; ++i) cells.push_back(Homography::shift(i, 0).m);
  ivx::Mat from = matrix_of(source.plane()), to = matrix_of(warped.plane());
  ivx::Mat models(kColumns * kRows, 9, CV_64F, cells.data());
  Img_Block_Warp_Flow_Shift(to, models, from, kColumns, kRows, 3, 5);
  // Cells are 20 wide, the last one 19, and 100 / 12 = 8 high, so rows 96 to 99 belong to none.
  // Cell i shifts by i, counted row by row.
  EXPECT_TRUE(follows(warped.plane(), [&](int x, int y) {
    return y < 96 ? source.at(x + 3 + y / 8 * kColumns + x / 20, y + 5) : warped.kUnwritten;
  }));
  EXPECT_TRUE(warped.padding_intact());
}

}  // namespace
}  // namespace velmora::test
