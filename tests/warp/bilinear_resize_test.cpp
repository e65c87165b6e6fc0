/*
 * Checks the 8-bit bilinear resize, run in bands over shared tables, against a per-pixel formula.
 * sample_of turns a destination index into two source taps and a weight, and is_resized blends
 * four taps per sample for planes of one or two interleaved channels. ImageResize_AllocMem_BL has
 * to succeed on a _tag_BLPARAM before ImageResize_BL can use it, and the chroma test goes through
 * image descriptors instead.
 */
#include "warp/bilinear_resize.h"

#include "platform/result.h"
#include "platform/work_queue.h"
#include "support/host.h"
#include "support/images.h"

namespace velmora::test {
namespace {

struct Sample {
  int first;
  int second;
  int fraction;
};

Sample sample_of(int i, int source_size, int destination_size) {
  const float position = static_cast<float>(source_size) / destination_size * i;
  const int index = static_cast<int>(position);
  // From the last source pixel onward both taps are that pixel, so nothing past the edge is read.
  // Otherwise, going from 4 to 3, index 2 lies at 2.667 and gives taps 2 and 3 with fraction 85.
  if (index >= source_size - 1) return {source_size - 1, source_size - 1, 0};
  return {index, index + 1, static_cast<int>((position - index) * 128 + 0.5f)};
}

::testing::AssertionResult is_resized(Plane<uint8_t> output, Plane<uint8_t> input, int channels) {
  return follows(output, [&](int i, int y) {
    const Sample across = sample_of(i / channels, input.width / channels, output.width / channels);
    const Sample down = sample_of(y, input.height, output.height);
    const auto along = [&](int row) {
      // Widths and i count bytes, so i % channels selects the channel and the taps are multiplied
      // by channels to stay on it.
      const uint8_t* values = input.row(row) + i % channels;
      return values[across.first * channels] * (128 - across.fraction) +
             values[across.second * channels] * across.fraction;
    };
    // The two weights multiply to 128 * 128 = 1 << 14, and 8192 is half of that, for rounding.
    return (along(down.first) * (128 - down.fraction) + along(down.second) * down.fraction +
            8192) >>
           14;
  });
}

TEST(BilinearResize, BandsFollowTheFormula) {
  const struct {
    int src_width, src_height, dst_width, dst_height;
  } cases[] = {{20, 9, 40, 18},  {4, 4, 3, 3},    {1, 1, 7, 5},    {97, 61, 23, 15},
               {33, 7, 33, 50},  {19, 8, 19, 8},  {3, 2, 1000, 9}, {65536, 2, 77, 3},
               {301, 3, 140, 2}, {290, 2, 331, 3}};
  Random random;
  TestMemory memory(1 << 17);
  // One bl serves all the cases, so each allocation call has to cope with the buffer left by the
  // one before. It is freed once, at the end.
  _tag_BLPARAM bl{};
  for (const auto [src_width, src_height, dst_width, dst_height] : cases) {
    for (const int channels : {1, 2}) {
      TestPlane<uint8_t> input(src_width * channels, src_height, 3);
      TestPlane<uint8_t> output(dst_width * channels, dst_height, 5);
      fill_random(input.plane(), random);
      ASSERT_EQ(ImageResize_AllocMem_BL(memory.get(), src_width, src_height, channels, dst_width,
                                        dst_height, 3, &bl),
                kOk);
      for (int line = 0; line < 3; ++line) {
        const Band band = band_of(dst_height, 3, line);
        // The source and both heights describe the whole image, while the output pointer already
        // starts at the band's first row. With an output only 2 rows high, three bands leave at
        // least one empty.
        ASSERT_EQ(ImageResize_BL(input.data(), src_width, src_height, input.pitch(), channels,
                                 &output.at(0, band.begin), dst_width, dst_height, band.begin,
                                 band.end, output.pitch(), line, &bl),
                  kOk);
      }
      EXPECT_TRUE(is_resized(output.plane(), input.plane(), channels));
      EXPECT_TRUE(output.padding_intact());
    }
  }
  MMemFree(memory.get(), bl.buffer);
}

TEST(BilinearResize, RefusesWhatItCannotServe) {
  TestMemory memory(1 << 12);
  TestPlane<uint8_t> input(12, 4), output(9, 3);
  _tag_BLPARAM bl{};
  const auto resize = [&](int channels) {
    // Pitches of 12 and 9 bytes fit three channels, so resize(3) is refused for its channel count
    // and not for its layout.
    return ImageResize_BL(input.data(), 4, 4, 12, channels, output.data(), 3, 3, 0, 3, 9, 0, &bl);
  };
  ASSERT_EQ(ImageResize_AllocMem_BL(memory.get(), 4, 4, 3, 3, 3, 1, &bl), kOk);
  EXPECT_EQ(resize(3), kUnsupported);
  EXPECT_EQ(ImageResize_AllocMem_BL(memory.get(), 4, 4, 1, 3000, 3, 1, &bl), kOutOfMemory);
  // The failed allocation just above must leave bl unusable, not still holding the tables of the
  // earlier success.
  EXPECT_EQ(resize(1), kInvalidArgument);
  // Width, channels and bands multiply to 1 << 34, which would wrap to zero in 32 bits and pass
  // for a small request.
  EXPECT_EQ(ImageResize_AllocMem_BL(nullptr, 4, 4, 2, 1 << 30, 3, 8, &bl), kOutOfMemory);
  EXPECT_EQ(ImageResize_AllocMem_BL(nullptr, 0, 4, 1, 3, 3, 1, &bl), kInvalidArgument);
  EXPECT_EQ(ImageResize_AllocMem_BL(nullptr, 65537, 4, 1, 3, 3, 1, &bl), kUnsupported);
}

TEST(BilinearResize, ChromaOfADescriptor) {
  Random random;
  TestMemory memory(1 << 12);
  for (const uint32_t format : {VELMORA_FORMAT_I420, VELMORA_FORMAT_NV21, VELMORA_FORMAT_NV16}) {
    TestImage input(22, 14, format, 1), output(50, 10, format, 3);
    fill_random(*input, random);
    ASSERT_EQ(ImageResize_UV_BL(memory.get(), input.get(), output.get()), kOk);
    const Planes planes(*output);
    for (int i = 0; i < planes.count(); ++i) {
      // Only 4:2:0 chroma is resized. Luma, and every plane of NV16, must stay unwritten even
      // though the call returns kOk.
      if (i > 0 && is_yuv420(format)) {
        EXPECT_TRUE(is_resized(planes[i], input.plane(i), planes.channels(i)));
      } else {
        EXPECT_TRUE(follows(planes[i], [](int, int) { return TestPlane<uint8_t>::kUnwritten; }));
      }
    }
  }
}

}  // namespace
}  // namespace velmora::test
