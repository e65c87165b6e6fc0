/*
 * Converts packed images to a luma plane and a chroma plane and back, both between separate
 * buffers and with the two planes laid over the packed image's own storage. Expected values come
 * from original, which stays untouched while packed is overwritten. A second test checks the
 * refusals and which calls need memory.
 */
#include "platform/packed.h"

#include "platform/result.h"
#include "support/host.h"
#include "support/images.h"

namespace velmora::test {
namespace {

// At an odd height, the last row is in no pair: its luma goes, and the chroma above comes back.
TEST(Packed, ConvertsBothWaysAlikeInPlaceAndBetweenBuffers) {
  Random random;
  const struct {
    int width, height, padding;
  } cases[] = {{6, 6, 0}, {8, 6, 0}, {2, 6, 3}, {150, 6, 0}, {70, 6, 9},
               {8, 5, 0}, {7, 3, 0}, {3, 7, 2}, {150, 9, 1}, {2, 3, 2}};
  for (const auto [width, height, padding] : cases) {
    for (const bool in_place : {false, true}) {
      SCOPED_TRACE(::testing::Message()
                   << width << " x " << height << (in_place ? " in place" : ""));
      TestImage original(width, height, VELMORA_FORMAT_YUYV, padding), apart(width, height);
      fill_random(*original, random);
      // Two whole pairs fit at height 5, so the index is 1.
      const int last_pair = height / 2 - 1;
      const auto byte = [&](int x, int y) { return original.plane(0).row(y)[x]; };
      // Odd bytes are chroma. Each pair of rows shares their mean, with a half rounded up, so 10
      // and 13 give 12.
      const auto chroma = [&](int x, int pair) {
        return (byte(2 * x + 1, 2 * pair) + byte(2 * x + 1, 2 * pair + 1) + 1) >> 1;
      };

      TestImage packed = original;
      ASSERT_TRUE(!in_place || two_plane_view_fits(*packed));
      Image two_plane = in_place ? two_plane_view(*packed) : *apart;
      ASSERT_EQ(Img_Color_Convert(nullptr, packed.get(), &two_plane), kOk);
      EXPECT_TRUE(follows(luma_of(two_plane), [&](int x, int y) { return byte(2 * x, y); }));
      EXPECT_TRUE(follows(Planes(two_plane)[1], chroma));

      ASSERT_EQ(Img_Color_InvConvert(nullptr, &two_plane, packed.get()), kOk);
      EXPECT_TRUE(follows(packed.plane(0), [&](int x, int y) -> int {
        if (x % 2 == 0) return byte(x, y);
        // Even rows take their own pair's chroma, odd rows the mean of their pair and the next:
        // row 1 uses pairs 0 and 1. Both indices stop at the last pair, so at height 5 row 3 uses
        // pair 1 twice.
        const int above = std::min(y / 2, last_pair), below = std::min((y + 1) / 2, last_pair);
        return (chroma(x / 2, above) + chroma(x / 2, below) + 1) >> 1;
      }));
      EXPECT_TRUE(in_place || packed.padding_intact());
    }
  }
}

TEST(Packed, RefusesMismatchesAndNeedsMemoryOnlyInPlace) {
  // Only 16 of the 32 bytes can be a payload. In place that is too little; between separate
  // buffers it is enough.
  const TestMemory memory(32);
  TestImage packed(16, 8, VELMORA_FORMAT_YUYV), apart(16, 8), lower(16, 6);
  Image view = two_plane_view(*packed);
  EXPECT_EQ(Img_Color_Convert(memory.get(), packed.get(), lower.get()), kInvalidArgument);
  EXPECT_EQ(Img_Color_InvConvert(memory.get(), packed.get(), apart.get()), kInvalidArgument);
  EXPECT_EQ(Img_Color_Convert(memory.get(), packed.get(), &view), kOutOfMemory);
  EXPECT_EQ(Img_Color_InvConvert(memory.get(), &view, packed.get()), kOutOfMemory);
  EXPECT_EQ(Img_Color_Convert(memory.get(), packed.get(), apart.get()), kOk);

  // A single row has no chroma to give back.
  TestImage one_row(16, 1, VELMORA_FORMAT_YUYV), its_planes(16, 1);
  EXPECT_EQ(Img_Color_Convert(memory.get(), one_row.get(), its_planes.get()), kOk);
  EXPECT_EQ(Img_Color_InvConvert(memory.get(), its_planes.get(), one_row.get()), kInvalidArgument);
}

}  // namespace
}  // namespace velmora::test
