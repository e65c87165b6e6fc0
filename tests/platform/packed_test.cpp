#include "platform/packed.h"

#include "platform/result.h"
#include "support/host.h"
#include "support/images.h"

namespace velmora::test {
namespace {

TEST(Packed, ConvertsBothWaysAlikeInPlaceAndBetweenBuffers) {
  Random random;
  for (const auto& [width, padding] : {std::pair{6, 0}, {8, 0}, {2, 3}, {150, 0}, {70, 9}}) {
    for (const bool in_place : {false, true}) {
      SCOPED_TRACE(::testing::Message() << width << (in_place ? " in place" : ""));
      TestImage original(width, 6, VELMORA_FORMAT_YUYV, padding), apart(width, 6);
      fill_random(*original, random);
      const auto byte = [&](int x, int y) { return original.plane(0).row(y)[x]; };
      const auto chroma = [&](int x, int pair) {
        return (byte(2 * x + 1, 2 * pair) + byte(2 * x + 1, 2 * pair + 1) + 1) >> 1;
      };

      TestImage packed = original;
      Image two_plane = in_place ? two_plane_view(*packed) : *apart;
      ASSERT_EQ(Img_Color_Convert(nullptr, packed.get(), &two_plane), kOk);
      EXPECT_TRUE(follows(luma_of(two_plane), [&](int x, int y) { return byte(2 * x, y); }));
      EXPECT_TRUE(follows(Planes(two_plane)[1], chroma));

      ASSERT_EQ(Img_Color_InvConvert(nullptr, &two_plane, packed.get()), kOk);
      EXPECT_TRUE(follows(packed.plane(0), [&](int x, int y) -> int {
        if (x % 2 == 0) return byte(x, y);
        return (chroma(x / 2, y / 2) + chroma(x / 2, std::min((y + 1) / 2, 2)) + 1) >> 1;
      }));
    }
  }
}

TEST(Packed, RefusesMismatchesAndNeedsMemoryOnlyInPlace) {
  const TestMemory memory(32);
  TestImage packed(16, 8, VELMORA_FORMAT_YUYV), apart(16, 8), lower(16, 6);
  Image view = two_plane_view(*packed);
  EXPECT_EQ(Img_Color_Convert(memory.get(), packed.get(), lower.get()), kInvalidArgument);
  EXPECT_EQ(Img_Color_InvConvert(memory.get(), packed.get(), apart.get()), kInvalidArgument);
  EXPECT_EQ(Img_Color_Convert(memory.get(), packed.get(), &view), kOutOfMemory);
  EXPECT_EQ(Img_Color_InvConvert(memory.get(), &view, packed.get()), kOutOfMemory);
  EXPECT_EQ(Img_Color_Convert(memory.get(), packed.get(), apart.get()), kOk);
}

}  // namespace
}  // namespace velmora::test
