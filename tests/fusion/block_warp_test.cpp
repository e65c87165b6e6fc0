#include "fusion/block_warp.h"

#include "filter/median.h"
#include "platform/progress.h"
#include "platform/result.h"
#include "support/host.h"
#include "support/images.h"
#include "support/scene.h"
#include "warp/frame_warp.h"

namespace velmora::test {
namespace {

constexpr uint32_t kFormats[] = {VELMORA_FORMAT_NV12, VELMORA_FORMAT_I420};
constexpr int kCount = 3, kReference = 1, kGrid = 2, kBand = 16;
constexpr int kFrameWidth = 240, kFrameHeight = 200;

// Three frames, and their blocks for one window.
struct Burst {
  Burst(uint32_t format, int width, int height, int frame_width = kFrameWidth,
        int frame_height = kFrameHeight) {
    Random random;
    for (int i = 0; i < kCount; ++i) {
      frames.emplace_back(frame_width, frame_height, format, 2);
      fill_random(*frames[i], random);
      blocks.emplace_back(width, height, format, 2);
    }
  }

  // Moves the other frames so far that none of their pixels reaches the window.
  void lose_others() { motion[0] = motion[2] = Homography::shift(5000, 0); }

  int warp(const PatchGrid& window, int grid, int noise = 10, Progress* progress = nullptr,
           Image* weights = nullptr) {
    std::vector<float> cells[kCount], local_cells[kCount];
    float *models[kCount], *local[kCount];
    Image *sources[kCount], targets[kCount];
    for (int i = 0; i < kCount; ++i) {
      const std::array<float, 9> model = motion[i].to_floats();
      for (int c = 0; c < grid * grid; ++c)
        cells[i].insert(cells[i].end(), model.begin(), model.end());
      local_cells[i].resize(cells[i].size());
      models[i] = cells[i].data(), local[i] = local_cells[i].data();
      sources[i] = frames[i].get(), targets[i] = *blocks[i];
    }
    const auto [x, y, sx, sy] = window;
    if (grid == 1) {
      local_matrixs_compute(models, local, kCount, sx, sy, x, y, 2);
      return ImageS_local_block_warp(sources, targets, local, kReference, kCount, 2, 2, kBand,
                                     noise, 2);
    }
    local_flow_matrixs_compute(models, local, grid, kCount, sx, sy, x, y, 2);
    int flags[kCount] = {1, 1, 1};
    return weights ? ImageS_local_block_flow_posit_warp(sources, targets, weights, grid, local,
                                                        kReference, kCount, sx, sy, 0, 0, 99, 99, 2,
                                                        2, kBand, progress)
                   : ImageS_local_block_flow_warp(sources, targets, grid, local, kReference, kCount,
                                                  sx, sy, 0, 0, 99, 99, 2, 2, kBand, noise, flags,
                                                  progress);
  }

  // Expects the reference's block to show the frame from (left, top) on, padded around `inside`.
  void expect_reference(int left, int top, const Rect& inside) const {
    const Planes from(*frames[kReference]), to(*blocks[kReference]);
    for (int i = 0; i < to.count(); ++i) {
      const int shift = i > 0, channels = to.channels(i);
      const auto source = [&](int position, int origin, int begin, int end) {
        return std::clamp(position, begin >> shift, (end >> shift) - 1) + (origin >> shift);
      };
      EXPECT_TRUE(
          follows(to[i],
                  [&](int x, int y) {
                    const int column = source(x / channels, left, inside.left, inside.right);
                    return from[i].row(source(y, top, inside.top,
                                              inside.bottom))[column * channels + x % channels];
                  }))
          << "plane " << i;
    }
  }

  std::vector<TestImage> frames, blocks;
  Homography motion[kCount];
};

TEST(BlockWarp, BringsEveryFrameOntoTheReference) {
  for (const PatchGrid window : {PatchGrid{40, 30, 1, 1}, {41.3f, 30.6f, 0.4f, 0.41f}}) {
    for (const int grid : {1, kGrid}) {
      Burst burst(kFormats[grid - 1], 104, 84);
      burst.motion[0] = Homography::shake(6, -4, 0.1, {120, 100});
      burst.motion[2] = Homography::shake(-8, 2, -0.1, {120, 100});
      burst.motion[2].m[6] = 1e-6;
      for (int i = 0; i < kCount; ++i) render_scene(*burst.frames[i], burst.motion[i].inverse());
      ASSERT_EQ(burst.warp(window, grid), kOk);
      for (const int i : {0, 2}) {
        for (const int plane : {0, 1}) {
          EXPECT_LT(rms_difference(burst.blocks[i].plane(plane), burst.blocks[1].plane(plane)), 2);
        }
      }
    }
  }
}

TEST(BlockWarp, CopiesOrPadsTheReferenceWithItsChromaPairsWhole) {
  const struct {
    float x, y;
    int width, height, left, top;
    Rect inside;
  } cases[] = {
      {20.5f, 30.4f, 64, 48, 21, 30, {0, 0, 64, 48}},
      {-0.5f, 171, 64, 44, -1, 171, {16, 0, 64, 28}},
      {-18, -16, 276, 232, -18, -16, {18, 16, 258, 216}},  // all sides, and beyond the band
      {-16, -16, 32, 60, -16, -16, {16, 16, 32, 60}},      // no room for the smoothed bands
      {224, 8, 32, 32, 224, 8, {0, 0, 16, 32}},
      {1e9, -40, 32, 32, 238, -30, {0, 30, 2, 32}},
  };
  for (const auto& c : cases) {
    for (const uint32_t format : kFormats) {
      SCOPED_TRACE(c.x);
      Burst burst(format, c.width, c.height);
      ASSERT_EQ(burst.warp({c.x, c.y, 1, 1}, format == kFormats[0] ? kGrid : 1), kOk);
      burst.expect_reference(c.left, c.top, c.inside);
      for (const TestImage& block : burst.blocks) EXPECT_TRUE(block.padding_intact());
    }
  }

  Burst smallest(VELMORA_FORMAT_NV12, 32, 32, 2, 2);
  ASSERT_EQ(smallest.warp({-16, -16, 1, 1}, 1, 99), kOk);
  smallest.expect_reference(-16, -16, {16, 16, 18, 18});
}

TEST(BlockWarp, ResamplesTheReferenceWhenOnlyItsRowsAreScaled) {
  Burst burst(VELMORA_FORMAT_NV12, 64, 64);
  ASSERT_EQ(burst.warp({10, 10, 1, 1.0625f}, kGrid), kOk);
  EXPECT_TRUE(same_pixels(burst.blocks[kReference].luma().rows(48, 49),
                          burst.frames[kReference].luma().crop({10, 61, 74, 62})));
}

TEST(BlockWarp, ShowsTheReferenceWhereAFrameHasNothing) {
  for (const float scale : {1.f, 1.0005f}) {
    for (const int grid : {1, kGrid}) {
      Burst burst(kFormats[grid - 1], 64, 48);
      burst.lose_others();
      ASSERT_EQ(burst.warp({20, 20, scale, scale}, grid), kOk);
      EXPECT_TRUE(same_pixels(*burst.blocks[0], *burst.blocks[kReference]));
      EXPECT_TRUE(same_pixels(*burst.blocks[2], *burst.blocks[kReference]));
    }
  }
}

TEST(BlockWarp, SmoothsTheOtherFramesFillBesideTheFramesEdge) {
  constexpr int kSide = 180, kSmoothed = 68;
  for (const int noise : {50, 51}) {
    Burst burst(kFormats[noise % 2], kSide, kSide);
    burst.lose_others();
    ASSERT_EQ(burst.warp({-kBand, 4, 1, 1}, 1, noise), kOk);

    const Plane<uint8_t> sharp = burst.blocks[kReference].luma();
    const TestPlane<uint8_t> smooth(kSmoothed, kSide);
    MedianBlur_8u(sharp.data + kBand, sharp.pitch, smooth.data(), smooth.pitch(), kSmoothed, kSide,
                  noise == 50 ? 3 : 5, 1);
    const auto expected = [&](int x, int y) {
      return x < kBand + kSmoothed ? smooth.clamped(x - kBand, y) : sharp.row(y)[x];
    };
    EXPECT_TRUE(follows(burst.blocks[2].luma(), expected));
    EXPECT_TRUE(same_pixels(burst.blocks[2].plane(1), burst.blocks[kReference].plane(1)));
    // The first block lends itself to the smoothing of all four edges.
    EXPECT_TRUE(follows(burst.blocks[0].luma().crop({0, kSmoothed, 110, 110}),
                        [&](int x, int y) { return expected(x, y + kSmoothed); }));
  }
}

TEST(BlockWarp, PollsAfterEachBlockAndWeighsEachFrame) {
  Burst burst(VELMORA_FORMAT_NV12, 48, 48);
  burst.motion[0] = Homography::shift(0.5, 0.5);
  burst.motion[2] = Homography::shift(5000, 0);
  const TestPlane<uint8_t> planes[kCount] = {{48, 48}, {48, 48}, {48, 48}};
  Image weights[kCount];
  for (int i = 0; i < kCount; ++i) weights[i] = grey_image(planes[i].plane());

  for (Image* wanted : {weights, static_cast<Image*>(nullptr)}) {
    for (int stop = 0; stop <= kCount; ++stop) {
      Poller poller(stop);
      EXPECT_EQ(burst.warp({20, 20, 1, 1}, kGrid, 10, poller.get(), wanted),
                stop < kCount ? kCancelled : kOk);
      EXPECT_EQ(poller.polls(), std::min(stop + 1, kCount));
    }
    EXPECT_TRUE(same_pixels(*burst.blocks[2], *burst.blocks[kReference]));
  }
  for (int i = 0; i < kCount; ++i) {
    EXPECT_TRUE(follows(planes[i].plane(), [&](int, int) { return i == kReference ? 128 : 32; }));
  }
}

TEST(BlockWarp, AffineCellsHaveSixValues) {
  std::vector<float> cells(4 * 6), local(4 * 6);
  std::ranges::copy(std::array{1, 2, 3, 4, 5, 6}, cells.end() - 6);
  float *in = cells.data(), *out = local.data();
  local_flow_matrixs_compute(&in, &out, 2, 1, 2, 3, 10, 100, kAffineWarp);
  EXPECT_EQ(std::vector(local.end() - 6, local.end()), (std::vector<float>{2, 6, 213, 8, 15, 546}));
}

TEST(BlockWarp, AllocatesAllBlocksOrNone) {
  const TestMemory memory(8192);
  Image blocks[kCount]{};
  ASSERT_EQ(Multi_Image_Alloc(memory.get(), blocks, kCount, 32, 32, VELMORA_FORMAT_NV12), kOk);
  EXPECT_EQ(blocks[2].width, 32);
  EXPECT_EQ(Multi_Image_Alloc(memory.get(), blocks, kCount, 48, 48, VELMORA_FORMAT_NV12),
            kOutOfMemory);
  for (const Image& block : blocks) EXPECT_EQ(block.plane[0], nullptr);
}

}  // namespace
}  // namespace velmora::test
