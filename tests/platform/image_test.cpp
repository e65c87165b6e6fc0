/*
 * Tests how images are laid out, allocated, copied and viewed. The layout table allocates through
 * a memory manager and reads each block's size from the drop in its free capacity; the refusals
 * look only at result(). Copies are checked on random pixels, and views by comparing plane
 * pointers.
 */
#include "platform/image.h"

#include <velmora/memory.h>

#include "platform/result.h"
#include "support/host.h"
#include "support/images.h"

namespace velmora::test {
namespace {

TEST(Image, IsOneBlockWithDefaultOrGivenPitches) {
  // The height asked for is 51 and comes out as 50, and an odd width drops a column too. Format
  // 0x801 at width 101 thus has 50 rows of luma and 25 of chroma at pitch 100, or 75 * 100 bytes.
  const struct {
    uint32_t format;
    int width, given_pitch, pitch0, pitch1, size;
  } cases[] = {
      {0x801, 101, 0, 100, 100, 75 * 100},
      {0x802, 100, 128, 128, 128, 75 * 128},
      {0x803, 102, 0, 104, 104, 100 * 104},
      {0x601, 102, 0, 104, 52, 50 * 104 + 50 * 52},
      {0x603, 98, 0, 100, 52, 50 * 100 + 100 * 52},
      {0x701, 102, 0, 104, 0, 50 * 104},
      {0x503, 102, 0, 204, 0, 50 * 204},
      {0x501, 64, 130, 130, 0, 50 * 130},
  };
  const TestMemory memory(1 << 16);
  const int capacity = GetMaxAllocMemSize(memory.get());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    const OwnedImage image(memory.get(), c.width, 51, c.format, c.given_pitch);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, c.width & ~1);
    EXPECT_EQ(image->height, 50);
    EXPECT_EQ(image->pitch[0], c.pitch0);
    EXPECT_EQ(image->pitch[1], c.pitch1);
    // The 8 bytes are the header of the block.
    EXPECT_EQ(capacity - GetMaxAllocMemSize(memory.get()), c.size + 8);
    const Planes planes(*image);
    const Plane<uint8_t> last = planes[planes.count() - 1];
    EXPECT_EQ(last.row(last.height), image->plane[0] + c.size);
  }
}

TEST(Image, RefusesWhatItCannotAllocate) {
  const TestMemory memory(1024);
  EXPECT_EQ(OwnedImage(nullptr, 0, 8, 0x801).result(), kInvalidArgument);
  EXPECT_EQ(OwnedImage(nullptr, 16, 8, 0x801, 12).result(), kInvalidArgument);
  EXPECT_EQ(OwnedImage(nullptr, 8, 8, 0x602).result(), kUnsupported);
  EXPECT_EQ(OwnedImage(memory.get(), 64, 64, 0x801).result(), kOutOfMemory);
  // 65536 * 65538 is 2^32 + 131072, which 32-bit arithmetic would cut to a modest 131072.
  EXPECT_EQ(OwnedImage(nullptr, 65536, 65538, 0x701).result(), kOutOfMemory);
  EXPECT_EQ(OwnedImage(nullptr, INT_MAX, INT_MAX, 0x501).result(), kOutOfMemory);
}

TEST(Image, CopiesPixelsButNotPadding) {
  Random random;
  for (const uint32_t format : {0x501, 0x503, 0x601, 0x603, 0x701, 0x801, 0x802, 0x803, 0x804}) {
    TestImage source(10, 6, format, 3), copy(10, 6, format, 5);
    fill_random(*source, random);
    EXPECT_EQ(CopyImageData(copy.get(), source.get()), kOk);
    EXPECT_TRUE(same_pixels(*copy, *source));
    EXPECT_TRUE(copy.padding_intact());
  }
  TestImage a(10, 6, 0x801), b(10, 6, 0x802), unknown(10, 6, 0x123);
  EXPECT_EQ(CopyImageData(a.get(), b.get()), kInvalidArgument);
  EXPECT_EQ(CopyImageData(unknown.get(), unknown.get()), kUnsupported);
}

TEST(Image, AViewAtAnOddCornerKeepsItsChromaPairsWhole) {
  const TestImage interleaved(16, 8, 0x801), planar(16, 8, 0x601);
  const Rect rect{5, 3, 11, 7};
  // Column 5 lies in chroma pair 2 and row 3 in chroma row 1. Interleaved, pair 2 starts at byte
  // 4; planar, it is sample 2.
  EXPECT_EQ(view_of(*interleaved, rect).plane[0], interleaved.luma().row(3) + 5);
  EXPECT_EQ(view_of(*interleaved, rect).plane[1], interleaved.plane(1).row(1) + 4);
  EXPECT_EQ(view_of(*planar, rect).plane[2], planar.plane(2).row(1) + 2);
}

}  // namespace
}  // namespace velmora::test
