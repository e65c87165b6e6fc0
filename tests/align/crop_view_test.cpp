/*
 * Checks how a frame is narrowed to the region used for alignment and how models found there are
 * carried back to frame coordinates. The view's origin links the two halves: it is returned with
 * the narrowed image and later added to or worked into the models. Expected values are written out
 * or derived by mapping one point both ways.
 */
#include "align/crop_view.h"

#include <gtest/gtest.h>

#include "align/motion/pairs.h"
#include "support/images.h"

namespace velmora::test {
namespace {

TEST(CropView, CoversTheCropAndTheCentralHalfWithAMargin) {
  // The view is the union of the crop and the central half, widened by 32 and clipped to the
  // frame. In the first case the top quarter of 300 rows counts as 74, so the rows run from 74 -
  // 32 = 42 to 226 + 32 = 258.
  const struct {
    Rect crop;
    ivx::Rect view;
  } cases[] = {{{180, 120, 220, 160}, {68, 42, 264, 216}},
               {{31, 33, 369, 267}, {0, 1, 400, 298}},
               {{390, 0, 400, 10}, {68, 0, 332, 258}}};
  const TestImage frame(400, 300, VELMORA_FORMAT_NV12, 5);
  for (const auto& [crop, view] : cases) {
    Image image = *frame;
    int32_t origin[2];
    EXPECT_EQ(get_align_crop_image(origin, &image, &crop), origin);
    EXPECT_EQ(ivx::Rect(origin[0], origin[1], image.width, image.height), view);
    // The view points into the frame's own luma, so no pixels are copied and the frame must
    // outlive it.
    EXPECT_EQ(image.plane[0], frame.luma().row(view.y) + view.x);
    EXPECT_EQ(image.format, uint32_t{VELMORA_FORMAT_GREY});
  }
}

TEST(CropView, AMovedModelDoesInTheFrameWhatItDidInTheView) {
  const ivx::Size origin(968, 718);
  for (const int type : {kAffineModel, kHomographyModel}) {
    const Homography in_view = type == kAffineModel ? kShake : kTilt;
    ivx::Mat models = cv::repeat(ivx::Mat(in_view.to_floats(), true).t(), 3, 1);
    // The clone keeps the two calls apart, since row(0) alone would share its data with models.
    // The count of 2 below must leave the third row as it was.
    ivx::Mat single = models.row(0).clone();
    re_compute_flow_m(models, origin, type, 2);
    re_compute_m(single, origin, type);
    for (const ivx::Mat& model : {models.row(1), single}) {
      const Position expected = in_view({1500, 900});
      const Position actual = homography_in(model)({1500 + 968, 900 + 718});
      EXPECT_NEAR(actual.x, expected.x + 968, 1e-3);
      EXPECT_NEAR(actual.y, expected.y + 718, 1e-3);
      EXPECT_FLOAT_EQ(model.at<float>(8), 1);
    }
    EXPECT_LT(gap(homography_in(models.row(2)), in_view), 1e-3);
  }
}

TEST(CropView, TheSecondVariantsKeepTheirOwnConventions) {
  using Values = std::array<float, 9>;
  // Without the grid, the affine shift gains the origin, 3 + 10 = 13, and the homography loses
  // multiples of its last row, 1 - 10 * 7 = -69. With the grid, 100 goes with x and 10 with y: 3 +
  // 100 - 1 * 100 - 2 * 10 = -17. Type 3 changes nothing.
  const struct {
    bool grid;
    int type;
    Values expected;
  } cases[] = {{false, kAffineModel, {1, 2, 13, 4, 5, 106, 7, 8, 9}},
               {false, kHomographyModel, {-69, -78, -87, -696, -795, -894, 7, 8, 9}},
               {true, kAffineModel, {1, 2, -17, 4, 5, -434, 7, 8, 9}},
               {true, kHomographyModel, {701, 802, 803, 74, 85, -304, 7, 8, 9}},
               {true, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9}}};
  for (const auto& [grid, type, expected] : cases) {
    Values values{1, 2, 3, 4, 5, 6, 7, 8, 9};
    ivx::Mat model(3, 3, CV_32F, values.data());
    grid ? re_compute_flow_m_02(model, {10, 100}, type, 1)
         : re_compute_m_02(model, {10, 100}, type);
    EXPECT_EQ(values, expected);
  }
}

}  // namespace
}  // namespace velmora::test
