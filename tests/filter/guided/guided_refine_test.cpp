#include "filter/guided/guided_refine.h"

#include "filter/window_sum.h"
#include "platform/result.h"
#include "support/failing_threads.h"
#include "support/host.h"
#include "support/images.h"
#include "support/scene.h"

namespace velmora::test {
namespace {

using Pixels = TestPlane<uint8_t>;

int refine(void* memory, const Pixels& guide, const Pixels& sharp, int radius = 5) {
  return Sharpen_Image_Guide_Refine(memory, guide.data(), guide.width(), guide.height(),
                                    guide.pitch(), sharp.data(), sharp.pitch(), radius, 20);
}

Pixels refined_by_formula(const Pixels& guide, const Pixels& sharp, int side) {
  const auto original = [&](int x, int y) { return guide.at(x, y); };
  const auto detail = [&](int x, int y) {
    return std::clamp(sharp.at(x, y) - guide.at(x, y) + 128, 0, 255);
  };
  const auto block_mean = [](auto pixel, int j, int i) {
    int sum = 8;
    for (int k = 0; k < 16; ++k) sum += pixel(4 * j + k % 4, 4 * i + k / 4);
    return sum >> 4;
  };
  const auto sum = [&](const TestPlane<int>& plane, int j, int i) {
    return sum_around(j, i, side / 2, [&](int u, int v) { return plane.clamped(u, v); });
  };

  const int area = side * side;
  const TestPlane<int> small(guide.width() / 4, guide.height() / 4);
  const TestPlane<int> squares = small, a = small, b = small, mean_a = small, mean_b = small;
  paint(small.plane(), [&](int j, int i) { return block_mean(original, j, i); });
  paint(squares.plane(), [&](int j, int i) { return small.at(j, i) * small.at(j, i); });
  paint(a.plane(), [&](int j, int i) {
    const int64_t spread = area * sum(squares, j, i) - sum(small, j, i) * sum(small, j, i);
    const float variance = 65536 / (area * area) * spread >> 16;
    return variance / (20 + variance) * 1048576;
  });
  paint(b.plane(), [&](int j, int i) {
    return block_mean(detail, j, i) - (a.at(j, i) * block_mean(detail, j, i) >> 20);
  });
  paint(mean_a.plane(), [&](int j, int i) { return sum(a, j, i) * (1.0f / area); });
  paint(mean_b.plane(), [&](int j, int i) { return sum(b, j, i) * (1.0f / area); });

  Pixels result(guide.width(), guide.height());
  paint(result.plane(), [&](int x, int y) {
    const int refined =
        mean_b.clamped(x / 4, y / 4) + (mean_a.clamped(x / 4, y / 4) * detail(x, y) >> 20);
    return std::clamp(guide.at(x, y) + std::clamp(refined, 0, 255) - 128, 0, 255);
  });
  return result;
}

TEST(GuidedRefine, FollowsItsFormulaToTheLastRowAndColumn) {
  struct Case {
    int width, height, side;
  };
  Random random;
  const TestMemory memory(1 << 18);
  for (const Case c : {Case{4, 4, 5}, {7, 6, 5}, {64, 16, 3}, {167, 139, 5}, {50, 41, 7}}) {
    const Pixels guide(c.width, c.height, 5), sharp(c.width, c.height, 2);
    render_scene(grey_image(guide.plane()));
    add_noise(guide.plane(), 8, random);
    fill_random(sharp.plane(), random);
    const Pixels expected = refined_by_formula(guide, sharp, c.side);
    ASSERT_EQ(refine(memory.get(), guide, sharp, c.side), kOk);
    EXPECT_TRUE(same_pixels(sharp.plane(), expected.plane()));
    EXPECT_TRUE(sharp.padding_intact());
  }
}

TEST(GuidedRefine, AppliesGainsOfEitherSignAndOffsetsOfAnySize) {
  Random random;
  const Pixels source(71, 10, 3), result(71, 10, 1);
  const TestPlane<int32_t> a(17, 2), b(17, 2);
  fill_random(source.plane(), random);
  fill_random(a.plane(), random, -(2 << 20), 2 << 20);
  fill_random(b.plane(), random, -100, 300);
  b.at(1, 0) = 65536;
  b.at(2, 1) = -65000;
  Image_Guide_Resule_Scale4(source.data(), result.data(), 71, 10, source.pitch(), result.pitch(),
                            a.data(), b.data(), 17, 2, a.pitch());
  EXPECT_TRUE(follows(result.plane(), [&](int x, int y) {
    return std::clamp(b.clamped(x / 4, y / 4) + (a.clamped(x / 4, y / 4) * source.at(x, y) >> 20),
                      0, 255);
  }));
  EXPECT_TRUE(result.padding_intact());
}

TEST(GuidedRefine, CalmsFlatAreasAndKeepsTheDetailAtAnEdgeEvenWithoutThreads) {
  Random random;
  const Pixels guide(128, 64);
  paint(guide.plane(), [](int x, int) { return x < 96 ? 60 : 180; });
  const Pixels noisy = guide;
  add_noise(noisy.plane(), 6, random);
  const Pixels sharp = noisy;

  const FailingThreads failing;
  ASSERT_EQ(refine(nullptr, guide, sharp), kOk);
  const Rect flat{0, 0, 64, 64}, edge{92, 0, 100, 64};
  EXPECT_LT(rms_difference(sharp.plane().crop(flat), guide.plane().crop(flat)), 1.0);
  EXPECT_LT(rms_difference(sharp.plane().crop(edge), noisy.plane().crop(edge)), 2.0);
}

TEST(GuidedRefine, LeavesThePlaneAloneUnlessItFinishes) {
  Random random;
  const Pixels guide(96, 96), sharp(96, 96);
  fill_random(sharp.plane(), random);
  const Pixels before = sharp;
  EXPECT_EQ(refine(nullptr, guide, sharp, 0), kInvalidArgument);
  EXPECT_EQ(Sharpen_Image_Guide_Refine(nullptr, guide.data(), 3, 96, 96, sharp.data(), 96, 5, 0),
            kOk);

  int size = 512;
  for (int result; (result = refine(TestMemory(size).get(), guide, sharp)) != kOk; size += 256) {
    ASSERT_EQ(result, kOutOfMemory);
    ASSERT_TRUE(same_pixels(sharp.plane(), before.plane()));
  }
  EXPECT_GT(size, 512);
  EXPECT_LT(size, 96 * 96 * 3 / 2);  // the maps have the quarter geometry
}

}  // namespace
}  // namespace velmora::test
