/*
 * Checks the block fusion of the Down4 and Down2 kernels against a plain model of it. Formula
 * gives each frame's block a power-of-two weight from its difference to the reference, adds
 * similar blocks of the reference when frames are few, and writes the normalised sum. The Nlm
 * fixture owns the memory, weight tables and work arrays that the kernels share, and paints the
 * frames. Other tests cover array sizes, cancelling, one line operation called directly, and the
 * curve behind the tables.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "fusion/borders.h"
#include "fusion/nlm/down2.h"
#include "fusion/nlm/down4.h"
#include "platform/result.h"
#include "support/host.h"
#include "support/images.h"

namespace velmora::test {
namespace {

constexpr uint32_t kI420 = VELMORA_FORMAT_I420, kNv12 = VELMORA_FORMAT_NV12;

int exponent_at(int square, int h) {
  // The exponent of e stops just short of -15, where the weight has long rounded to zero. A square
  // equal to h gives 256 / e + 0.5, cut to 94, and so exponent 6; a square of 0 gives 256 and
  // exponent 8.
  const float power = static_cast<float>(-std::min(square, 15 * h - 1)) * (1.0f / h);
  const int v = 0.5 + std::exp(double{power}) * 256;
  return v > 240   ? 8
         : v > 120 ? 7
         : v > 58  ? 6
         : v > 25  ? 5
         : v > 13  ? 4
                   : (v > 6) + (v > 3) + (v > 1);
}

// Component 0 is luma; the position is in luma pixels.
uint8_t& sample(const Image& image, int component, int x, int y) {
  if (component == 0) return image.plane[0][y * image.pitch[0] + x];
  if (image.format == kI420) return image.plane[component][y / 2 * image.pitch[component] + x / 2];
  return image.plane[1][y / 2 * image.pitch[1] + (x & ~1) + component - 1];
}

// The fusion, written out block by block.
struct Formula {
  const std::vector<Image>& frames;
  int reference;
  int side;
  const int* luma_table;
  const int* chroma_table;

  // A candidate block. Chroma has a position of its own because the neighbours in add_neighbours()
  // are displaced differently there.
  struct Source {
    int frame, x, y, chroma_x, chroma_y, exponent;
  };

  int difference(const Source& source, int c, int x, int y, int dx, int dy) const {
    const int other =
        c == 0 ? sample(frames[source.frame], c, source.x + dx, source.y + dy)
               : sample(frames[source.frame], c, source.chroma_x + dx, source.chroma_y + dy);
    return std::abs(other - sample(frames[reference], c, x + dx, y + dy));
  }

  // Sums the differences of 5 x 5 blocks around the given one. A block outside the frame counts as
  // 255, the largest difference, so the total is at most 25 * 255 = 6375 and stays within the
  // tables' 6400 entries.
  int window(int frame, int c, int x0, int y0) const {
    int total = 0;
    for (int i = 0; i < 25; ++i) {
      const int x = x0 + (i % 5 - 2) * side, y = y0 + (i / 5 - 2) * side;
      const auto at = [&](int dx, int dy) {
        return difference({frame, x, y, x, y, 0}, c, x, y, dx, dy);
      };
      const bool outside = x < 0 || y < 0 || x >= frames[0].width || y >= frames[0].height;
      // With blocks of four, luma averages four pixels spread over the block; the other cases look
      // at the first pixel only.
      total += outside               ? 255
               : c == 0 && side == 4 ? (at(0, 0) + at(2, 0) + at(0, 2) + at(2, 2) + 2) >> 2
                                     : at(0, 0);
    }
    return total;
  }

  // Each pixel's difference is capped at the limit, so that a few strong outliers cannot decide
  // the choice of a neighbour.
  int distance(const Source& source, int x, int y, int limit) const {
    int total = 0;
    for (int i = 0; i < 16; ++i)
      total += std::min(difference(source, 0, x, y, i % 4, i / 4), limit);
    return total;
  }

  void add_neighbours(std::vector<Source>& sources, int x, int y) const {
    constexpr int kNear[][2] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0},
                                {1, 0},   {-1, 1}, {0, 1},  {1, 1}};
    // The order of the entries matters: the sort below is stable, so of two equal distances the
    // earlier entry wins.
    constexpr int kFar[][2] = {{-2, -2}, {-1, -2}, {0, -2}, {1, -2}, {2, -2}, {2, -1},
                               {-2, 0},  {-2, -1}, {2, 0},  {2, 1},  {-2, 2}, {-2, 1},
                               {0, 2},   {-1, 2},  {2, 2},  {1, 2}};
    const bool far = frames[0].format == kI420;
    // Clamping keeps the whole 4 x 4 block in the frame, so near an edge several entries can name
    // the same block, even the one being fused.
    const auto column = [&](int dx) { return std::clamp(x + dx, 0, frames[0].width - 4); };
    const auto row = [&](int dy) { return std::clamp(y + dy, 0, frames[0].height - 4); };
    std::vector<std::pair<int, Source>> all;
    for (int j = 0; j < (far ? 16 : 8); ++j) {
      // Two successive far entries share one chroma displacement, which is one chroma pixel, or
      // two luma pixels, in each direction.
      const int *luma = far ? kFar[j] : kNear[j], *chroma = kNear[far ? j / 2 : j];
      Source copy{
          reference, column(luma[0]), row(luma[1]), column(2 * chroma[0]), row(2 * chroma[1]), 0};
      const int d = distance(copy, x, y, 30);
      int colour = 0;
      for (int i = 0; i < 8; ++i) colour += difference(copy, 1 + i % 2, x, y, i & 2, i / 4 * 2);
      // Both sums are scaled towards the 25-block range that indexes the tables, and capped at
      // entry 2500.
      const int e = std::min(luma_table[std::min(d * 25 / (far ? 16 : 8) * 3 / 2, 2500)],
                             chroma_table[std::min(colour * 25 / 8, 2500)]);
      // A neighbour weighs less than an equally similar frame: e = 8 becomes 6 in both layouts.
      // The floors differ, as e = 3 gives 2 with far blocks and 4 with near ones.
      copy.exponent = far ? std::max(e, 4) - 2 : std::max(e - 2, 4);
      all.emplace_back(d, copy);
    }
    std::ranges::stable_sort(all, {}, &std::pair<int, Source>::first);
    for (int j = 0; j < 4; ++j) sources.push_back(all[j].second);
  }

  // Writes the block at (x, y) of the level, and returns its sum of weights.
  int fuse(int x, int y, const Image& fused, int out_x, int out_y) const {
    std::vector<Source> sources;
    for (int f = 0; f < std::ssize(frames); ++f) {
      Source source{f, x, y, x, y, 8};
      int luma = window(f, 0, x, y);
      // Averages the window's total with the block's own difference, which is scaled from 16
      // pixels to 25 to match.
      if (side == 4) luma = (luma + (25 * distance(source, x, y, 255) + 8) / 16 + 1) / 2;
      // The reference keeps exponent 8, a weight of 256. For another frame the least similar
      // component decides.
      if (f != reference) {
        source.exponent = std::min(
            {luma_table[luma], chroma_table[window(f, 1, x, y)], chroma_table[window(f, 2, x, y)]});
      }
      sources.push_back(source);
    }
    if (side == 4 && frames.size() < 3) add_neighbours(sources, x, y);

    int weight = 0;
    for (const Source& source : sources) weight += 1 << source.exponent;
    // Chroma samples are visited several times, but each visit writes the same value.
    for (int i = 0; i < 3 * side * side; ++i) {
      const int c = i % 3, dx = i / 3 % side, dy = i / 3 / side;
      int sum = 0;
      for (const Source& s : sources) {
        sum += sample(frames[s.frame], c, (c ? s.chroma_x : s.x) + dx, (c ? s.chroma_y : s.y) + dy)
               << s.exponent;
      }
      // Multiplies by a 22-bit reciprocal instead of dividing. Samples 100 and 103 at exponent 8
      // sum to 51968, and with the weight 512 the reciprocal is 8192; the result is 101.5, rounded
      // to 102.
      sample(fused, c, out_x + dx, out_y + dy) = (sum * ((1 << 22) / weight) + (1 << 21)) >> 22;
    }
    return weight;
  }
};

class Nlm : public testing::Test {
 protected:
  // The assertions return from the function they stand in, which a constructor does not allow,
  // hence SetUp.
  void SetUp() override {
    ASSERT_EQ(weights_.build(0, 50), kOk);
    ASSERT_EQ(weights_.build(1, 120), kOk);
    ASSERT_EQ(AllocNLMArrayMemory(memory_.get(), 12, 160, &arrays_), kOk);
  }
  void TearDown() override { FreeNLMArrayMemory(memory_.get(), 12, &arrays_); }

  // Noise that grows along the rows gives every weight; the ends are black and white.
  void make_frames(int count, int width, int height, uint32_t format) {
    images_.clear();
    frames_.clear();
    for (int f = 0; f < count; ++f) {
      TestImage& image = images_.emplace_back(width, height, format, f % 3);
      for (const Plane<uint8_t> plane : Planes(*image)) {
        paint(plane, [&](int x, int y) {
          // The last eight columns alternate between 0 and 255 by frame and by bands of eight
          // rows, which gives the largest differences.
          if (x >= plane.width - 8) return (f + y / 8) % 2 * 255;
          const int noise = (x * 97 / plane.width + f) % 23;
          return x < 6 ? 255 : 100 + y + random_.between(-noise, noise);
        });
      }
      frames_.push_back(*image);
    }
  }

  // Luma and chroma use weights built with different smoothing, 50 and 120, so a kernel that mixed
  // the tables up would give other bytes.
  int* luma_table() { return weights_.get()[0].luma_tables[0]; }
  int* chroma_table() { return weights_.get()[1].chroma_tables[7]; }
  unsigned* reciprocal() { return weights_.get()->reciprocal; }

  // The memory is declared first because the weights are built on it, and members are destroyed in
  // reverse order.
  TestMemory memory_{1 << 21};
  OwnedWeights weights_{memory_.get()};
  _tag_NLMARRAYINFO arrays_{};
  Random random_;
  std::vector<TestImage> images_;
  std::vector<Image> frames_;
};

TEST_F(Nlm, BothKernelsFollowTheirFormula) {
  struct Case {
    int side, count, reference, width, height;
    Borders borders;
  };
  constexpr Case kCases[] = {{4, 5, 2, 316, 36, {8, 8, 8, 8}}, {4, 12, 11, 60, 28, {0, 8, 8, 0}},
                             {4, 3, 0, 76, 24, {8, 0, 0, 8}},  {4, 2, 1, 292, 28, {8, 8, 8, 8}},
                             {4, 2, 0, 260, 16, {}},           {4, 1, 0, 4, 4, {}},
                             {2, 5, 4, 148, 20, {4, 4, 4, 4}}, {2, 2, 0, 40, 16, {0, 4, 4, 0}},
                             {2, 12, 3, 24, 16, {4, 0, 0, 4}}};
  for (const uint32_t format : {kI420, kNv12}) {
    for (const auto& [side, count, reference, width, height, borders] : kCases) {
      SCOPED_TRACE(testing::Message() << format << " " << side << " " << count << " " << width);
      make_frames(count, width, height, format);
      const Rect inside = borders.interior(width, height);
      TestImage fused(width_of(inside), height_of(inside), format, 2), expected = fused;
      const TestPlane<uint8_t> map(fused->width, fused->height), expected_map = map;
      std::array sides = borders.sides();
      ASSERT_EQ(side == 4 ? NLM_Array_Block_I420_NV21_Down4(frames_.data(), fused.get(), &arrays_,
                                                            count, luma_table(), chroma_table(),
                                                            reciprocal(), reference, sides.data(),
                                                            map.data(), 1, nullptr)
                          : NLM_Array_Block_I420_NV21_Down2(frames_.data(), fused.get(), count,
                                                            &arrays_, luma_table(), chroma_table(),
                                                            reciprocal(), reference, sides.data()),
                kOk);

      const Formula formula{frames_, reference, side, luma_table(), chroma_table()};
      for (int y = 0; y < fused->height; y += side) {
        for (int x = 0; x < fused->width; x += side) {
          const int weight = formula.fuse(inside.left + x, inside.top + y, *expected, x, y);
          // The map must stay as it was created for blocks of two and for a single frame, where
          // the division below would be by zero.
          if (side == 2 || count == 1) continue;
          fill_plane(expected_map.plane().crop({x, y, x + 4, y + 4}),
                     std::clamp((weight - 256) / (count - 1) - 1, 0, 255));
        }
      }
      EXPECT_TRUE(same_pixels(*fused, *expected));
      EXPECT_TRUE(same_pixels(map.plane(), expected_map.plane()));
      EXPECT_TRUE(fused.padding_intact());
    }
  }
}

TEST_F(Nlm, RefusesNarrowArraysAndStopsWhenTold) {
  make_frames(3, 64, 64, kNv12);
  TestImage fused(64, 64);
  int borders[4] = {};
  const auto down4 = [&](int stop_at) {
    Poller poller(stop_at);
    const int result =
        image_fusion_weighted_sum(frames_.data(), fused.get(), &arrays_, 8, weights_.get(), 0, 3,
                                  borders, nullptr, 1, poller.get());
    return std::pair(result, poller.polls());
  };
  const auto down2 = [&] {
    return image_fusion_weighted_sum_down2(frames_.data(), fused.get(), &arrays_, 4, weights_.get(),
                                           0, 3, borders);
  };
  // The width is first exactly what the kernel asks for and then one less. All the calls share
  // arrays_, so it is set anew before the Down4 kernel runs.
  arrays_.width = GetNLMArrayWidth_Down2(64);
  EXPECT_EQ(down2(), kOk);
  --arrays_.width;
  EXPECT_EQ(down2(), kOutOfMemory);
  arrays_.width = GetNLMArrayMemory_Down4(64);
  EXPECT_EQ(down4(INT_MAX), std::pair(kOk, 3));
  // Polls count from 0, so stopping at poll 1 means that two were made.
  EXPECT_EQ(down4(1), std::pair(kCancelled, 2));
  arrays_.accumulator_bytes = 100 * 21 - 1;
  EXPECT_EQ(down4(INT_MAX).first, kOutOfMemory);
}

TEST_F(Nlm, TheWindowOnlyOperationWeighsByTheColumnSumsAlone) {
  make_frames(1, 24, 4, kI420);
  // Borders of 8 and 12 leave 4 of the 24 columns, which is a single block starting at x = 8.
  int borders[4] = {8, 12, 0, 0};
  int column_sums[18] = {};
  column_sums[15] = 200;
  const int e = luma_table()[200];
  for (const long with_chroma : {0, 1}) {
    int sums[25] = {};
    SumWeightLineOperate_I420_NV21_Down4(column_sums, frames_.data(), sums, luma_table(),
                                         chroma_table(), 0, borders, with_chroma);
    EXPECT_EQ(sums[0], 1 << e);
    // The sums hold the weight first, then 16 luma values, then interleaved chroma. Luma entry 6
    // is row 1, column 2 of the block, thus pixel (10, 1); chroma entry 5 is the second component
    // in the second chroma row.
    EXPECT_EQ(sums[1 + 6], sample(frames_[0], 0, 10, 1) << e);
    EXPECT_EQ(sums[17 + 5], with_chroma * sample(frames_[0], 2, 8, 2) << e);
  }
}

TEST(WeightTables, FollowTheCurveAndServeASmoothingOfZero) {
  for (int h : {0, 1, 6, 50, 1600, 9000}) {
    const TestMemory memory(1 << 20);
    __tag_FUSE_WEIGHT weight;
    // Five entries give a log2_count of 3, the first power of two that holds them.
    ASSERT_EQ(Initi_Image_Weight_Param(memory.get(), &weight, &h, 5), kOk);
    EXPECT_EQ(weight.log2_count, 3);
    // A smoothing of 0 must behave like 1, and this also keeps the expected curve from dividing by
    // zero.
    h = std::max(h, 1);
    // An index is a sum over 25 blocks, so i * 0.04 is the mean difference. Index 200 is a mean of
    // 8 and a square of 64, which at h = 50 gives exponent 6.
    const auto curve = [&](int i, int) { return exponent_at((i * 0.04f) * (i * 0.04f), h); };
    EXPECT_TRUE(follows(Plane<int>{weight.luma_tables[4], 6400, 1, 0}, curve));
    EXPECT_TRUE(follows(Plane<int>{weight.chroma_tables[0], 6400, 1, 0}, curve));
    Release_Image_Weight_Param(memory.get(), &weight);

    const TestPlane<int> table(900, 1);
    ASSERT_EQ(compuate_weight_table(memory.get(), 15 * h, h, table.data(), 900, 0), kOk);
    // Here the index advances in steps of 15 per unit of difference, so 15 neighbouring entries
    // are equal.
    EXPECT_TRUE(
        follows(table.plane(), [&](int i, int) { return exponent_at(i / 15 * (i / 15), h); }));
  }
}

}  // namespace
}  // namespace velmora::test
