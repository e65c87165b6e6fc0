/*
 * Checks the pyramid denoiser against a slow model of it, then its benefit, cancelling and
 * failures. The model cuts each channel into bands and these into stripes; `denoise_band` copies a
 * stripe with its margins into a block, `corrected` recurses through the coarser levels, and
 * `filtered` smooths one pixel of a level with the weights of `weight_of`. Stripes of a band must
 * run from top to bottom, as each reads the finished rows above it, while rows of other bands are
 * read from the untouched source.
 */
#include "filter/denoise/denoise.h"

#include <climits>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "formulas.h"
#include "platform/arithmetic.h"
#include "platform/result.h"
#include "platform/work_queue.h"
#include "support/failing_heap.h"
#include "support/failing_threads.h"
#include "support/host.h"
#include "support/images.h"
#include "support/scene.h"

namespace velmora::test {
namespace {

using Pixels = TestPlane<uint8_t>;
using Steps = TestPlane<int8_t>;

struct Settings {
  int levels;
  float threshold;
  Rect rect;
};

int weight_of(int difference, float threshold, bool keeps_edges) {
  const int d = std::abs(difference);
  // Without this, equal pixels would multiply 0 by an infinite reciprocal and give no number.
  if (keeps_edges && threshold == 0) return 0;
  // Edge-keeping weights fall roughly with the square of the difference, the others with the
  // difference itself. For a difference of 6 and a threshold of 20 the exponents are -24 / 20 and
  // -12 / 60, and the weights 77 and 209.
  const float exponent = keeps_edges ? static_cast<float>(-(d / 2 + 1) * d) * (1 / threshold)
                                     : static_cast<float>(-2 * d) * (1 / std::max(threshold, 60.f));
  return static_cast<int>(0.5 + 255 * std::exp(double{exponent}));
}

int filtered(const Pixels& level, int k, int x, int y, const Settings& s) {
  // A pixel of level k covers 1 << k pixels of the block, and all of them must lie in the
  // rectangle. On level 1, with columns 8 to 162, x runs from 4 to 80.
  const bool inside = x > 0 && y > 0 && x < level.width() - 1 && y < level.height() - 1 &&
                      x << k >= s.rect.left && (x + 1) << k <= s.rect.right &&
                      y << k >= s.rect.top && (y + 1) << k <= s.rect.bottom;
  int total = 0, sum = 0;
  for (int j = y - 1; j <= y + 1; ++j) {
    // Columns beyond the sides are left out, while rows beyond the top and bottom are repeated and
    // counted again, so a corner still weighs six values.
    for (int i = std::max(x - 1, 0); i <= std::min(x + 1, level.width() - 1); ++i) {
      const int value = level.clamped(i, j);
      const int weight =
          i == x && j == y ? 255 : weight_of(value - level.at(x, y), s.threshold, inside);
      total += weight;
      sum += weight * value;
    }
  }
  // Rounds to the nearest value, but with a truncated reciprocal. Nine weights of 255 on a flat
  // 255 give 456 * 586372 >> 20, which is 254. The centre's own weight keeps the total above zero.
  return (1 << 20) / total * (sum + total / 2) >> 20;
}

// Level k (0 is the block) plus the corrections of all coarser ones, right above row `end`.
Pixels corrected(const Pixels& level, int k, int end, const Settings& s) {
  // The coarsest level has no corrections to receive and ends the recursion.
  if (k == s.levels) return level;
  const Pixels coarse((level.width() + 1) / 2, (level.height() + 1) / 2);
  paint(coarse.plane(), [&](int x, int y) {
    // Level 1 takes every other pixel of the block as it is; deeper levels are made by `reduced`.
    return k == 0 ? level.at(2 * x, 2 * y) : reduced(level.plane(), x, y);
  });
  const Pixels input = corrected(coarse, k + 1, coarse.height(), s);
  const Steps steps(coarse.width(), coarse.height());
  paint(steps.plane(), [&](int x, int y) {
    // The step is the filtered pixel minus the uncorrected one, so it carries the corrections of
    // all coarser levels along with its own.
    return saturate<int8_t>(filtered(input, k + 1, x, y, s) - coarse.at(x, y));
  });
  Pixels result(level.width(), level.height());
  paint(result.plane(), [&](int x, int y) {
    x = shown(x, level.width(), level.width());
    y = shown(y, end, level.height());
    return saturate<uint8_t>(level.at(x, y) + expanded(steps.plane(), x, y));
  });
  return result;
}

// Where a channel's samples lie in a plane, and how its rows relate to the luma's.
struct Samples {
  int plane, offset, stride, row_step;
  bool chroma;
};

std::vector<Samples> samples_of(const Image& image) {
  if (image.format == VELMORA_FORMAT_YUYV) {
    return {{0, 0, 2, 1, false}, {0, 1, 4, 2, true}, {0, 3, 4, 2, true}};
  }
  if (image.format == VELMORA_FORMAT_UYVY) {
    return {{0, 1, 2, 1, false}, {0, 0, 4, 2, true}, {0, 2, 4, 2, true}};
  }
  const Layout layout = Planes(image).layout();
  // Channels with full chroma height get a step of 2: they are filtered at half height, from every
  // other row.
  const int step = 2 / layout.chroma_row_step, stride = layout.chroma_channels;
  // With interleaved chroma both channels lie in plane 1, at offsets 0 and 1; with planar chroma
  // the last one lies in plane 2 at offset 0.
  return {{0, 0, 1, 1, false},
          {1, 0, stride, step, true},
          {layout.chroma_planes, stride - 1, stride, step, true}};
}

// Denoises one band of a channel into `after`; the rows around the band are those of `before`.
void denoise_band(const TestImage& before, const TestImage& after, const Samples& c, Band band,
                  const Settings& s) {
  const auto at = [&](const TestImage& image, int x, int y) -> uint8_t& {
    return image.plane(c.plane).row(y)[x * c.stride + c.offset];
  };
  const int packed_chroma = c.plane == 0 && c.chroma;  // shares the luma's stripes
  // The margin grows with the levels: 4 rows for one level, 16 for three, and half of that for
  // packed chroma.
  const int stripe = 240 >> packed_chroma, margin = 2 << s.levels >> packed_chroma;
  const int width = (*before).width >> c.chroma, height = (*before).height >> c.chroma;
  for (int begin = band.begin; begin < band.end; begin += stripe) {
    const int end = std::min(begin + stripe, band.end), first = std::max(begin - margin, 0);
    const Pixels block(width, std::min(end + margin, height) - first);
    paint(block.plane(), [&](int x, int y) {
      y += first;
      // Inside the band, `after` holds finished rows above the stripe and still unchanged ones
      // from it downwards.
      return at(y >= band.begin && y < band.end ? after : before, x, y * c.row_step);
    });
    const auto row = [&](int y) {
      // Clamps to the block before the subtraction, so rectangles reaching to INT_MIN or INT_MAX
      // cannot overflow. For a block that starts at row 236, a top of 250 becomes 14.
      return std::clamp(y >> c.chroma, first, first + block.height());
    };
    const Rect rect{s.rect.left >> c.chroma, row(s.rect.top) - first, s.rect.right >> c.chroma,
                    row(s.rect.bottom) - first};
    const Pixels result = corrected(block, 0, end - first, {s.levels, s.threshold, rect});
    // With a row step of 2, each filtered row is written to two rows of the plane.
    for (int y = begin * c.row_step; y < end * c.row_step; ++y) {
      for (int x = 0; x < width; ++x) at(after, x, y) = result.at(x, y / c.row_step - first);
    }
  }
}

TestImage noisy_scene(int width, int height, uint32_t format) {
  TestImage image(width, height, format, 3);
  Random random;
  for (const Plane<uint8_t> plane : Planes(*image)) {
    // Tiles of 23 x 17 samples give edges for the filter to keep, at places unrelated to the
    // stripes.
    paint(plane, [](int x, int y) { return scramble(x / 23 + y / 17 * 1000); });
    add_noise(plane, 5, random);
  }
  return image;
}

TEST(Denoise, FollowsItsFormulaInEveryFormatAndAtEverySeam) {
  // The seams are the luma rows where a new band begins; an empty list means one band.
  const struct {
    int width, height;
    uint32_t format;
    int flag;
    Settings luma;
    std::vector<int> seams;
  } cases[] = {
      {2, 2, VELMORA_FORMAT_NV12, 1, {1, 20, {8, 8, -6, -6}}, {}},
      {2564, 2, VELMORA_FORMAT_I420, 1, {3, 20, {0, 0, 2564, 2}}, {}},
      {2, 6, VELMORA_FORMAT_YUYV, 1, {1, 20, {INT_MAX, INT_MIN, INT_MIN, INT_MAX}}, {}},
      {170, 100, VELMORA_FORMAT_NV21, 1, {1, 0, {8, 8, 162, 92}}, {}},
      {2562, 14, VELMORA_FORMAT_I420, 1, {2, 256, {301, 3, 2001, 99}}, {}},
      {1282, 10, VELMORA_FORMAT_NV61, 2, {2, 20, {0, 0, 1282, 10}}, {}},
      {22, 1080, VELMORA_FORMAT_NV12, 1, {1, 16, {3, 9, 19, 1001}}, {480, 720, 960}},
      {14, 482, VELMORA_FORMAT_I422, 1, {1, 48, {0, 0, 14, 482}}, {240, 480}},
      {20, 1280, VELMORA_FORMAT_UYVY, 1, {1, 20, {2, 250, 18, 700}}, {480, 720, 960}},
      {14, 250, VELMORA_FORMAT_YUYV, 0, {1, 20, {0, 0, 14, 250}}, {240}},
      {36, 2564, VELMORA_FORMAT_NV16, 1, {3, 28, {8, 8, 28, 2556}}, {720, 1440, 2160}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
    TestImage source = noisy_scene(c.width, c.height, c.format), expected = source;
    const Settings chroma{c.luma.levels, c.luma.threshold * 2, c.luma.rect};
    for (const Samples& samples : samples_of(*source)) {
      // With another flag the luma is expected to come out as it went in.
      if (!samples.chroma && c.flag != 1) continue;
      for (size_t i = 0; i <= c.seams.size(); ++i) {
        // Seams at 480, 720 and 960 in 1080 rows make four bands, the last from 960 to 1080.
        // Chroma bands have half these bounds.
        const int begin = i ? c.seams[i - 1] : 0, end = i < c.seams.size() ? c.seams[i] : c.height;
        denoise_band(source, expected, samples, {begin >> samples.chroma, end >> samples.chroma},
                     samples.chroma ? chroma : c.luma);
      }
    }

    const TestHandle handle(1 << 20);
    const auto denoise = [&](Image* destination) {
      return vktImgPyramidDenoise_Stripe(handle.get(), source.get(), destination, c.luma.rect,
                                         c.luma.threshold, chroma.threshold, c.flag, nullptr);
    };
    // A padding unlike the source's makes the pitches differ, so mixing them up would show.
    TestImage copy(c.width, c.height, c.format, 5);
    EXPECT_EQ(denoise(copy.get()), kOk);
    EXPECT_TRUE(same_pixels(*copy, *expected));
    EXPECT_TRUE(copy.padding_intact());

    // One band after the other, each would meet its neighbour's finished rows.
    const FailingThreads no_threads;
    // Overwrites the source, so it has to come after the call that copies.
    EXPECT_EQ(denoise(nullptr), kOk);
    EXPECT_TRUE(same_pixels(*source, *expected));
  }
}

int denoise(const TestHandle& handle, TestImage& image, Progress* progress = nullptr) {
  return vktImgPyramidDenoise_Stripe(handle.get(), image.get(), nullptr,
                                     {0, 0, image->width, image->height}, 80, 80, 1, progress);
}

TEST(Denoise, BringsANoisySceneCloserToTheCleanOne) {
  const TestImage clean(160, 120);
  render_scene(*clean);
  TestImage image = clean;
  Random random;
  add_noise(*image, 5, random);
  const TestImage noisy = image;
  EXPECT_EQ(denoise(TestHandle(), image), kOk);
  for (const int i : {0, 1}) {
    const auto error = [&](const TestImage& of) {
      // Leaves out a border of 4 samples, so the comparison rests on the inner picture.
      const Rect inside{4, 4, 156, clean.plane(i).height - 4};
      return rms_difference(of.plane(i).crop(inside), clean.plane(i).crop(inside));
    };
    EXPECT_LT(error(image), 0.97 * error(noisy));
  }
}

TEST(Denoise, ACancelEndsTheCallButNotTheNext) {
  const TestHandle handle;
  // The low image fits in one band, the high one has several.
  for (const int height : {2, 1080}) {
    TestImage image = noisy_scene(16, height, VELMORA_FORMAT_I420);
    Poller stop(0), idle;
    EXPECT_EQ(denoise(handle, image, stop.get()), kCancelled);
    // One poll in total means that nothing asked again after the cancel.
    EXPECT_EQ(stop.polls(), 1);
    EXPECT_EQ(denoise(handle, image, idle.get()), kOk);
    EXPECT_GE(idle.polls(), 2);
  }
}

TEST(Denoise, FailsWithoutTouchingTheImage) {
  TestImage image = noisy_scene(64, 500, VELMORA_FORMAT_NV12), smaller(64, 498);
  TestImage grey(8, 8, VELMORA_FORMAT_GREY);
  const TestImage before = image;
  EXPECT_EQ(denoise(TestHandle(), grey), kUnsupported);
  EXPECT_EQ(vktImgPyramidDenoise_Stripe(TestHandle().get(), image.get(), smaller.get(), {}, 20, 20,
                                        1, nullptr),
            kInvalidArgument);
  const TestHandle handle;
  // Each of the first four event requests fails in turn, and each must be reported as a lack of
  // memory.
  for (int worker = 0; worker < 4; ++worker) {
    const FailingHeap failing(HeapRequests::kEvents, worker, worker);
    EXPECT_EQ(denoise(handle, image), kOutOfMemory);
  }
  int size = 4096;
  // Grows the buffer until the call returns 0. The first comparison also covers the failed events
  // above, and the successful call, which changes the image, ends the loop before another.
  for (int outcome; (outcome = denoise(TestHandle(size), image)); size += 2048) {
    ASSERT_EQ(outcome, kOutOfMemory);
    ASSERT_TRUE(same_pixels(*image, *before));
  }
  // Makes sure that the loop met real failures: at least 18 sizes were too small if it ends above
  // 40000.
  EXPECT_GT(size, 40000);
}

}  // namespace
}  // namespace velmora::test
