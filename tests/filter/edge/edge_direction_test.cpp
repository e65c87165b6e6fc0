/*
 * Checks the direction map, the pixel-repeating enlargement and the fusion of two images along
 * mapped directions. The map is tested on stripes with known answers and then against a structure
 * tensor built from OpenCV's Sobel gradients. The fusion reads such a map as codes, where 1 to 4
 * select a line through the pixel and other values leave it alone, and it overwrites its second
 * image.
 */
#include "filter/edge/edge_direction.h"

#include <opencv2/imgproc.hpp>

#include "kpr/core/matrix.h"
#include "platform/result.h"
#include "support/host.h"
#include "support/images.h"
#include "support/scene.h"

namespace velmora::test {
namespace {

using Pixels = TestPlane<uint8_t>;

TEST(EdgeDirection, NamesTheDirectionOfStripesInsideItsMargins) {
  struct Case {
    int per_x, per_y, height;
    Direction expected;
  };
  // Stripes repeat every 6 pixels, and a factor of 5 acts as -1 modulo 6, so {1, 5} is constant
  // along x - y and falls to the right. With 7 rows only row 2 lies inside the margins, and with 6
  // none does.
  for (const Case c : {Case{0, 1, 15, kAlongRow},
                       {1, 1, 15, kRising},
                       {1, 0, 7, kAlongColumn},
                       {1, 5, 15, kFalling},
                       {0, 0, 15, kNoDirection},
                       {1, 0, 6, kNoDirection},
                       {1, 0, 1, kNoDirection}}) {
    const Pixels src(21, c.height, 3);
    paint(src.plane(), [&](int x, int y) { return (c.per_x * x + c.per_y * y) % 6 < 3 ? 0 : 255; });
    cv::Mat map = matrix_of(src.plane());
    // Source and map share one matrix, so this also covers working in place.
    img_disp_dir(map, map);
    ASSERT_EQ(map.size(), cv::Size(21, c.height));
    EXPECT_TRUE(follows(plane_of<uint8_t>(map),
                        [&](int x, int y) {
                          return x >= 2 && x < 19 && y >= 2 && y < c.height - 4 ? c.expected
                                                                                : kNoDirection;
                        }))
        << c.per_x << ", " << c.per_y;
  }
}

TEST(EdgeDirection, AgreesWithTheStructureTensorOfOpenCvsGradients) {
  const Pixels src(120, 90);
  render_scene(grey_image(src.plane()));
  cv::Mat map, gx, gy;
  img_disp_dir(matrix_of(src.plane()), map);
  cv::Sobel(matrix_of(src.plane()), gx, CV_64F, 1, 0, 3, 1, 0, cv::BORDER_REPLICATE);
  cv::Sobel(matrix_of(src.plane()), gy, CV_64F, 0, 1, 3, 1, 0, cv::BORDER_REPLICATE);
  // Guards against a scene so flat that an empty map would agree with the formula.
  EXPECT_GT(cv::countNonZero(map), 200);
  // The crop starts at (2, 2), so the 5 by 5 window that begins at (x, y) is centred on the pixel
  // under test. Its far edges leave out 2 columns and 4 rows, the margins in which the map stays
  // empty.
  EXPECT_TRUE(follows(plane_of<uint8_t>(map).crop({2, 2, 118, 86}), [&](int x, int y) {
    const cv::Mat u = gx({x, y, 5, 5}), v = gy({x, y, 5, 5});
    const double p = 2 * u.dot(v), d = v.dot(v) - u.dot(u);
    if (cv::norm(u, cv::NORM_L1) + cv::norm(v, cv::NORM_L1) < 2000) return 0;
    // The ratio of hypot(p, d) to the gradient energy is 1 when all gradients are parallel and 0
    // when they have no common direction; below 0.6 no direction is named.
    if (std::hypot(p, d) < 0.6 * (u.dot(u) + v.dot(v))) return 0;
    // The larger of p and d picks diagonal or straight. Where u equals v, d is 0 and p is
    // positive, which gives 2, a rising line.
    return std::abs(p) > std::abs(d) ? (p > 0 ? 2 : 4) : (d > 0 ? 1 : 3);
  }));

  // A matrix of doubles is refused, and the map filled above must come back empty.
  img_disp_dir(gx, map);
  EXPECT_TRUE(map.empty());
}

TEST(EdgeDirection, UpSamplingRepeatsPixelsAsFarAsTheDestinationReaches) {
  Random random;
  const Pixels src(19, 3, 1);
  fill_random(src.plane(), random);
  for (const int factor : {2, 4}) {
    const Pixels dst(59, 9, 2);
    Image image = grey_image(dst.plane());
    (factor == 2 ? img_up_sample2 : img_up_sample4)(&image, src.data(), 19, 3, src.pitch());
    // At factor 2 the source covers 38 by 6 pixels and the rest must be 0; at factor 4 it would
    // cover 76 by 12 and is cut off at 59 by 9.
    EXPECT_TRUE(follows(dst.plane(), [&](int x, int y) {
      return x < 19 * factor && y < 3 * factor ? src.at(x / factor, y / factor) : 0;
    }));
    EXPECT_TRUE(dst.padding_intact());
  }
}

TEST(EdgeDirection, FusionSmoothsTheDifferenceAlongKnownDirectionsInsideTheRow) {
  constexpr int kWidth = 35, kHeight = 23;
  Random random;
  const Pixels a(kWidth, kHeight, 1), b(kWidth, kHeight, 2), map(kWidth, kHeight, 3);
  fill_random(a.plane(), random);
  fill_random(b.plane(), random);
  paint(map.plane(), [&](int, int) { return random.between(0, 5); });
  // Taken before the failing call as well, so a change made by that call would break the
  // comparison below.
  const Pixels before = b;
  Image first = grey_image(a.plane()), second = grey_image(b.plane());
  const Image directions = grey_image(map.plane());

  EXPECT_EQ(Img_Dif_Dir_Fusion(TestMemory(512).get(), &first, &second, &directions), kOutOfMemory);
  ASSERT_EQ(Img_Dif_Dir_Fusion(TestMemory(4096).get(), &first, &second, &directions), kOk);
  EXPECT_TRUE(follows(b.plane(), [&](int x, int y) -> int {
    constexpr int kAcross[] = {0, 1, 1, 0, 1}, kDown[] = {0, 0, -1, 1, 1},
                  kTaps[] = {1, 3, 8, 3, 1};
    const int code = map.at(x, y);
    if (code == 0 || code > 4 || y < 8 || y >= kHeight - 8) return before.at(x, y);
    int sum = 0;
    for (int i = -2; i <= 2; ++i) {
      const int u = x + i * kAcross[code], v = y + i * kDown[code];
      if (u < 0 || u >= kWidth) return before.at(x, y);
      // The difference is kept in a byte and may wrap. With 10 in `a` and 200 in `b` throughout,
      // 190 + 128 wraps to 62, and 10 + 62 - 128 clamps to 0.
      sum += kTaps[i + 2] * ((before.at(u, v) - a.at(u, v) + 128) & 255);
    }
    return std::clamp(a.at(x, y) + sum / 16 - 128, 0, 255);
  }));
  EXPECT_TRUE(b.padding_intact());
}

}  // namespace
}  // namespace velmora::test
