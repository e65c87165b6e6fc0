/*
 * Compares the building, reduction and expansion of an image pyramid with the plain per-pixel
 * formulas of formulas.h, and pins down its buffer sizes. A typical test fills a plane with random
 * pixels, runs the function and lets follows() hold the result against a lambda of (x, y). Block
 * tests expect kUnwritten outside the block, so one write too many shows up. kSizes and
 * blocks_in() supply the shapes, from a single pixel up to blocks that start inside the image.
 */
#include "filter/denoise/pyramid.h"

#include <vector>

#include <gtest/gtest.h>

#include "filter/denoise/expand.h"
#include "formulas.h"
#include "platform/arithmetic.h"
#include "support/host.h"
#include "support/images.h"

namespace velmora::test {
namespace {

using Pixels = TestPlane<uint8_t>;

const struct {
  int width, height;
} kSizes[] = {{1, 1}, {2, 2}, {3, 8}, {8, 7}, {150, 14}, {279, 9}};

bool holds(const Rect& block, int x, int y) {
  return x >= block.left && x < block.right && y >= block.top && y < block.bottom;
}

// The whole, and blocks that start and end on odd and even positions, at the edge and short of it.
std::vector<Rect> blocks_in(int width, int height) {
  std::vector<Rect> blocks{{0, 0, width, height}};
  for (int start = 1; start <= 2; ++start) {
    for (int gap = 0; gap <= 3; ++gap) {
      // Keeps every inner block at least two pixels wide and high. A 3 by 8 image thus gets only
      // start 1 with gap 0, and a 2 by 2 image gets just the whole.
      if (start + gap + 2 > std::min(width, height)) continue;
      blocks.push_back({start, start, width - gap, height - gap});
    }
  }
  return blocks;
}

// The pyramid comes back as its coarsest level, linked through `finer` to the finest. The walk
// checks each level against the next finer one, and the level it ends on against every second
// pixel of the source.
TEST(Pyramid, DecimatesOnceThenReduces) {
  Random random;
  const TestMemory memory(1 << 16);
  for (const auto [width, height] : kSizes) {
    const Pixels source(width, height, 3);
    fill_random(source.plane(), random);
    _tag_IMGPYRAMID* coarsest = vktCreateGaussPyramid(memory.get(), source.data(), width, height,
                                                      source.pitch(), 3, nullptr, 0);
    const _tag_IMGPYRAMID* level = coarsest;
    for (; level->finer; level = level->finer) {
      const Plane<uint8_t> finer = plane_of(*level->finer);
      EXPECT_EQ(plane_of(*level).width, (finer.width + 1) / 2);
      EXPECT_TRUE(follows(plane_of(*level), [&](int x, int y) { return reduced(finer, x, y); }));
    }
    EXPECT_TRUE(follows(plane_of(*level), [&](int x, int y) { return source.at(2 * x, 2 * y); }));
    // Passing no buffer made the pyramid take its memory from the handle, so it has to go back to
    // the same handle.
    vktDestroyPyramid(memory.get(), coarsest);
  }
}

TEST(Pyramid, UsesTheCallersBufferWhenItIsLargeEnough) {
  constexpr int kHeader = sizeof(_tag_IMGPYRAMID);
  // One level of a 10 by 6 image is 5 by 3 pixels, and its rows are padded from 5 to 8 bytes.
  EXPECT_EQ(vktGetPyramidSize(10, 6, 1), kHeader + 3 * 8);
  const int size = vktGetPyramidSize(8, 8, 2);
  // The levels are 4 by 4 and 2 by 2, the latter with rows padded to 4 bytes, which gives 16 + 8
  // bytes after two headers.
  EXPECT_EQ(size, 2 * kHeader + 4 * 4 + 2 * 4);

  const Pixels source(8, 8);
  std::vector<uint8_t> buffer(size);
  const TestMemory memory(1024);
  const auto build = [&](int levels, int buffer_size) {
    return vktCreateGaussPyramid(memory.get(), source.data(), 8, 8, 8, levels, buffer.data(),
                                 buffer_size);
  };
  EXPECT_EQ(build(0, size), nullptr);
  EXPECT_EQ(build(100, size), nullptr);
  // The finest level's header sits at the very start of the buffer, which proves that the buffer
  // was used.
  EXPECT_EQ(static_cast<void*>(build(2, size)->finer), buffer.data());
  // One byte too few makes the pyramid allocate for itself instead of failing, so this one must be
  // destroyed.
  _tag_IMGPYRAMID* own = build(2, size - 1);
  EXPECT_NE(static_cast<void*>(own->finer), buffer.data());
  vktDestroyPyramid(memory.get(), own);
}

// Blocks are given in positions of the reduced image, 75 by 8 for a source of 150 by 15. Inside a
// block the pixels must equal those of a whole reduction, so its edges still draw on source pixels
// beyond it.
TEST(Pyramid, ReducesABlockAsPartOfTheWhole) {
  Random random;
  const Pixels source(150, 15);
  fill_random(source.plane(), random);
  for (const Rect& block : blocks_in(75, 8)) {
    const Pixels result(75, 8);
    vktReduceBlock(source.data(), 150, 150, 15, block.left, block.right, block.top, block.bottom,
                   result.data(), 75);
    EXPECT_TRUE(follows(result.plane(), [&](int x, int y) {
      return holds(block, x, y) ? reduced(source.plane(), x, y) : Pixels::kUnwritten;
    }));
  }
}

TEST(Expand, WritesOrAddsABlock) {
  Random random;
  for (const auto& size : kSizes) {
    const int width = size.width, height = size.height;
    // The expansion takes one pitch for both `fine` and `result`, so the two need the same
    // padding.
    const Pixels fine(width, height, 3), coarse((width + 1) / 2, (height + 1) / 2, 1);
    const TestPlane<int8_t> steps(coarse.width(), coarse.height(), 2);
    fill_random(fine.plane(), random);
    fill_random(coarse.plane(), random);
    fill_random(steps.plane(), random, -128, 127);
    for (const Rect& b : blocks_in(width, height)) {
      const auto in_block = [&](auto formula) {
        // Copies `formula`, because the returned lambda outlives the parameter; the rest is
        // captured by reference from the enclosing loop.
        return [&, formula](int x, int y) -> int {
          if (!holds(b, x, y)) return Pixels::kUnwritten;
          return formula(shown(x, b.right, width), shown(y, b.bottom, height));
        };
      };
      const Pixels result(width, height, 3);
      vktExpandBlock(result.data(), width, height, result.pitch(), b.left, b.right, b.top, b.bottom,
                     coarse.data(), coarse.pitch(), 0, 0);
      EXPECT_TRUE(follows(result.plane(), in_block([&](int x, int y) {
                            // The first pixel of a block that starts at (1, 1) is rounded in two
                            // steps: each column is halved downwards, then the pair is rounded.
                            // With rows of 0, 0 and 1, 1 the columns give 0 and the result is 0,
                            // where expanded() gives (2 + 2) >> 2 = 1.
                            if (b.left != 1 || x != 1 || y != 1)
                              return expanded(coarse.plane(), x, y);
                            const auto column = [&](int i) {
                              return (coarse.at(i, 0) + coarse.at(i, 1)) >> 1;
                            };
                            return (column(0) + column(1) + 1) >> 1;
                          })));
      // `result` still holds the previous expansion. That does no harm, as the same block is
      // written again and the pixels around it must still be unwritten.
      vktExpandBlock2(fine.data(), result.data(), width, height, result.pitch(), b.left, b.right,
                      b.top, b.bottom, steps.data(), steps.pitch(), 0, 0);
      EXPECT_TRUE(follows(result.plane(), in_block([&](int x, int y) {
                            return saturate<uint8_t>(fine.at(x, y) + expanded(steps.plane(), x, y));
                          })));
      EXPECT_TRUE(result.padding_intact());
    }
  }
}

TEST(Expand, ALoneOddCornerStaysInsideItsBlockAndTheCoarseLevel) {
  const Pixels coarse(2, 2), result(4, 4);
  fill_plane(coarse.plane(), 7);
  vktExpandBlock(result.data(), 4, 4, 4, 3, 4, 3, 4, coarse.data(), 2, 0, 0);
  // Only (3, 3) has coordinates that add up to 6, so the block is a single pixel.
  EXPECT_TRUE(
      follows(result.plane(), [](int x, int y) { return x + y == 6 ? 7 : Pixels::kUnwritten; }));
}

TEST(Expand, RepeatsPixels) {
  Random random;
  for (const auto [width, height] : kSizes) {
    // The source has half the rows rounded down but half the columns rounded up. With 7 rows it
    // has 3, and row 6 asks for row 3, which clamps to the last one.
    const Pixels source((width + 1) / 2, std::max(height / 2, 1), 1), result(width, height, 3);
    fill_random(source.plane(), random);
    vktUpscale2x2(source.data(), 0, 0, source.pitch(), result.data(), height, width,
                  result.pitch());
    EXPECT_TRUE(
        follows(result.plane(), [&](int x, int y) { return source.clamped(x / 2, y / 2); }));
    EXPECT_TRUE(result.padding_intact());
  }
}

}  // namespace
}  // namespace velmora::test
