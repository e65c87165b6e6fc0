/*
 * Checks the wavelet steps of the fusion against plain formulas written out here. A table of taps
 * and phases describes each of the two wavelets, and its reference methods compute one pixel at a
 * time, with indices wrapped round the edges of the plane. The tests run the library's routines on
 * random images and compare the planes with these formulas; the same reference then checks the
 * step that adds a synthesised difference to a finer image. The remaining tests cover the scratch
 * that the routines need and the pyramids, whose levels must be freed according to who owns their
 * pixels.
 */
#include <functional>

#include <gtest/gtest.h>

#include "fusion/wavelet/carry_down.h"
#include "fusion/wavelet/db2.h"
#include "fusion/wavelet/db3.h"
#include "fusion/wavelet/pyramid.h"
#include "platform/buffer.h"
#include "platform/result.h"
#include "support/host.h"
#include "support/images.h"

namespace velmora::test {
namespace {

constexpr uint32_t kFormats[] = {VELMORA_FORMAT_I420, VELMORA_FORMAT_NV21};

// The eight added periods keep the left side of % from going negative for the small offsets used
// here: wrap(-1, 4) is 31 % 4 = 3, the last index.
int wrap(int index, int period) { return (index + 8 * period) % period; }

// For routines that return their result code in a pointer.
int code_of(void* pointer) { return static_cast<int>(reinterpret_cast<intptr_t>(pointer)); }

TestImage random_image(int width, int height, uint32_t format, Random& random) {
  TestImage image(width, height, format, 3);
  fill_random(*image, random);
  return image;
}

struct Wavelet {
  // Both sets of taps sum to 1024, so the two-dimensional weights sum to 2^20 and the shift by 20
  // in analysed() gives a flat plane back unchanged.
  std::vector<int> taps;
  // The taps split by the parity of the fine position and reversed, one weight for each of the
  // coarse neighbours -1, 0 and 1. For db3 the even phase holds taps 4, 2, 0 and the odd one taps
  // 5, 3, 1; db2 has only two in each and fills up with a zero.
  std::array<int, 3> phases[2];
  int (*scratch_size)(int);
  int (*analyse)(Image*, Image*, int*, int);
  std::function<int(Image*, Image*, uint8_t, int*, int)> synthesise;  // coarse, fine

  int analysed(Plane<uint8_t> fine, int channels, int x, int y) const {
    const int n = taps.size();
    int sum = 0;
    for (int i = 0; i < n * n; ++i) {
      // The window starts at 2x - 1 for four taps and at 2x - 2 for six, and wraps at the edges.
      // Columns count pixels, not bytes, so that interleaved chroma is filtered within its own
      // channel.
      const int column = wrap(2 * (x / channels) + 1 - n / 2 + i % n, fine.width / channels);
      sum +=
          taps[i / n] * taps[i % n] *
          fine.row(wrap(2 * y + 1 - n / 2 + i / n, fine.height))[column * channels + x % channels];
    }
    // The negative taps can take the sum below 0 or above 255 next to strong edges.
    return std::clamp(sum >> 20, 0, 255);
  }

  // Of band(x, y), which is 0 where there is nothing.
  template <class Band>
  int synthesised(Band band, Plane<uint8_t> fine, int channels, int x, int y) const {
    const int pixel = x / channels;
    int sum = 0;
    for (int i = 0; i < 9; ++i) {
      // The period is half the fine plane, not the width of the band, which may be smaller. With
      // 35 fine pixels it is 17, so the last pixel, 34, has its centre at 17 and wraps to 0.
      const int column = wrap(pixel / 2 + i % 3 - 1, fine.width / channels / 2);
      sum += phases[y % 2][i / 3] * phases[pixel % 2][i % 3] *
             band(column * channels + x % channels, wrap(y / 2 + i / 3 - 1, fine.height / 2));
    }
    // The db2 phases sum to 512 each, which makes the gain exactly 2^18. Those of db3 sum to 511
    // and 513, so a flat band of 100 gives 99 where both positions are even: 100 * 511 * 511 >>
    // 18.
    return sum >> 18;
  }
};

const Wavelet kDb2{{350, 605, 162, -93},
                   {{-93, 605, 0}, {0, 162, 350}},
                   get_memsize_dwt_idwt_db2,
                   img_dwt_down_sample_db2,
                   [](Image* coarse, Image* fine, uint8_t bias, int* scratch, int bytes) {
                     // This routine takes the fine image first, unlike the db3 one, so the
                     // arguments are swapped to suit the common signature.
                     return code_of(img_idwt_db2(fine, coarse, bias, scratch, bytes));
                   }};
const Wavelet kDb3{{241, 584, 331, -97, -61, 26},
                   {{-61, 331, 241}, {26, -97, 584}},
                   get_memsize_dwt_idwt_db3,
                   img_dwt_down_sample_db3,
                   img_idwt_db3};

TEST(Wavelet, AnalysisAndSynthesisFollowTheirFormulas) {
  // Fine and coarse sizes: exact halves, a smaller band, chroma of odd size, the least.
  constexpr int kSizes[][4] = {{152, 16, 76, 8}, {148, 20, 72, 8}, {70, 14, 34, 6}, {4, 4, 2, 2}};
  Random random;
  for (const Wavelet& wavelet : {kDb2, kDb3}) {
    for (const uint32_t format : kFormats) {
      for (const auto& [width, height, band_width, band_height] : kSizes) {
        SCOPED_TRACE(testing::Message() << wavelet.taps.size() << " " << format << " " << width);
        TestImage source = random_image(width, height, format, random);
        TestImage band(band_width, band_height, format, 1), fine(width, height, format, 5);
        const int bytes = wavelet.scratch_size(width);
        // One buffer, sized for the fine width, serves both directions. It starts as -1 so that a
        // routine which counts on zeroed scratch gives wrong pixels.
        std::vector<int> scratch(bytes / 4, -1);
        const uint8_t bias = random.between(0, 255);
        ASSERT_EQ(wavelet.analyse(source.get(), band.get(), scratch.data(), bytes), kOk);
        ASSERT_EQ(wavelet.synthesise(band.get(), fine.get(), bias, scratch.data(), bytes), kOk);

        for (int i = 0; i < Planes(*source).count(); ++i) {
          const int channels = Planes(*source).channels(i);
          const Plane<uint8_t> low = band.plane(i);
          EXPECT_TRUE(follows(low, [&](int x, int y) {
            return wavelet.analysed(source.plane(i), channels, x, y);
          }));
          // The band is centred on the bias before synthesis and counts as 0 beyond its own size,
          // so fine pixels with no band beneath them come out as the bias. The band's actual bytes
          // are read, which keeps an error of the analysis out of this second check.
          const auto centred = [&](int x, int y) {
            return x < low.width && y < low.height ? low.row(y)[x] - bias : 0;
          };
          EXPECT_TRUE(follows(fine.plane(i), [&](int x, int y) {
            return std::clamp(bias + wavelet.synthesised(centred, fine.plane(i), channels, x, y), 0,
                              255);
          }));
        }
        EXPECT_TRUE(band.padding_intact() && fine.padding_intact());
      }
    }
  }
}

TEST(Wavelet, EachRoutineWorksInItsStatedScratchAndRefusesLess) {
  const TestPlane<uint8_t> a(40, 8), b(20, 4), c(20, 4);
  uint8_t *fine = a.data(), *low = b.data(), *fused = c.data();
  int borders[4] = {};
  const auto down = [&](auto routine) {
    // Captured by value, because routine is a parameter of the outer lambda and is gone by the
    // time the case runs; channels is copied below for the same reason.
    return [=](int* s, int n) { return routine(fine, low, 20, 8, 40, 10, 4, 20, s, n); };
  };
  const auto up = [&](auto routine) {
    return
        [=](int* s, int n) { return intptr_t(routine(fine, low, 20, 8, 40, 10, 4, 20, 9, s, n)); };
  };
  const auto add = [&](int channels) {
    return [&, channels](int* s, int n) {
      return dif_idwt_add_db2(fine, 20, 8, 40, low, 10, 4, 20, fused, 20, borders, 128, channels, s,
                              n);
    };
  };
  // The smallest scratch in bytes for a fine row of 20 pixels; each two-channel form needs twice
  // its one-channel form.
  const std::pair<int, std::function<int(int*, int)>> cases[] = {{96, down(down_conv2_db2)},
                                                                 {192, down(down_conv2_C2_db2)},
                                                                 {104, down(down_conv2_db3)},
                                                                 {208, down(down_conv2_C2_db3)},
                                                                 {106, up(up_conv2_db2)},
                                                                 {212, up(up_conv2_C2_db2)},
                                                                 {218, up(up_conv2_db3)},
                                                                 {436, up(up_conv2_C2_db3)},
                                                                 {176, add(1)},
                                                                 {352, add(2)}};
  for (const auto& [bytes, routine] : cases) {
    std::vector<int> scratch((bytes + 3) / 4);
    // One byte less must be refused before the scratch is touched, since the pointer is null.
    EXPECT_EQ(routine(nullptr, bytes - 1), kOutOfMemory) << bytes;
    EXPECT_EQ(routine(scratch.data(), bytes), kOk) << bytes;
  }
  // With 1000 bytes the scratch is more than the 352 of two channels, so the refusal is due to the
  // channel count.
  EXPECT_EQ(add(3)(nullptr, 1000), kUnsupported);
}

TEST(CarryDown, BothFormsAddTheSynthesisedDifference) {
  Random random;
  for (const uint32_t format : kFormats) {
    // In the order left, right, top, bottom: {8, 4, 4, 0} leaves a fused part of 60 x 12 within
    // the original of 72 x 16.
    for (std::array<int, 4> borders : {std::array{8, 4, 4, 0}, {0, 0, 0, 0}, {0, 8, 0, 4}}) {
      TestImage before = random_image(148, 36, format, random), target = before, twin = before;
      TestImage original = random_image(72, 16, format, random), difference = original;
      TestImage fused =
          random_image(72 - borders[0] - borders[1], 16 - borders[2] - borders[3], format, random);
      const int bytes = get_memsize_dwt_idwt_db2(148);
      std::vector<int> scratch(bytes / 4, -1);
      ASSERT_EQ(scale_fusion_db2(fused.get(), original.get(), target.get(), borders.data(),
                                 scratch.data(), bytes),
                kOk);

      for (int i = 0; i < Planes(*target).count(); ++i) {
        const int channels = Planes(*target).channels(i);
        // Chroma borders are half as large, and the left one is then counted in bytes: 8 becomes 4
        // pixels, which are 8 bytes in NV21.
        const int left = (borders[0] >> (i > 0)) * channels, top = borders[2] >> (i > 0);
        const Plane<uint8_t> after = fused.plane(i);
        // What the fusion changed, held to a signed byte. Outside the fused part there is no
        // change, so a border adds nothing of its own there.
        const auto change = [&](int x, int y) {
          if (x < left || x - left >= after.width || y < top || y - top >= after.height) return 0;
          return std::clamp(after.row(y - top)[x - left] - original.plane(i).row(y)[x], -128, 127);
        };
        EXPECT_TRUE(follows(target.plane(i), [&](int x, int y) {
          // The synthesised change is limited to a signed byte first and the sum to 0..255
          // afterwards; both limits are part of the expected result.
          const int added = kDb2.synthesised(change, target.plane(i), channels, x, y);
          return std::clamp(before.plane(i).row(y)[x] + std::clamp(added, -128, 127), 0, 255);
        }));
      }
      EXPECT_TRUE(target.padding_intact());

      TestImage temporary(160, 40, format);
      // Works on copies made before the first form ran, so that both start from the same pixels.
      // Here a null pointer means success.
      EXPECT_EQ(scale_fusion(fused.get(), difference.get(), twin.get(), borders.data(),
                             temporary.get(), scratch.data(), bytes),
                nullptr);
      EXPECT_TRUE(same_pixels(*twin, *target));

      for (const auto& [size, result] : {std::pair{32768, kOk}, {4096, kOutOfMemory}}) {
        EXPECT_EQ(debug_invdwt(TestMemory(size).get(), fused.get(), original.get(), target.get(),
                               borders.data(), 0),
                  result);
      }
    }
  }
}

TEST(WaveletPyramid, BothFormsHoldTheSameLevelsAndLeaveNothingWhenMemoryIsShort) {
  Random random;
  TestImage source = random_image(76, 44, VELMORA_FORMAT_I420, random);
  Image levels[3], copies[3];
  std::vector<int> scratch(get_memsize_dwt_idwt_db2(76) / 4);
  // The levels are allocated for 90 x 50 but built from 76 x 44, so their sizes must come from the
  // source. The last argument is 0 where level 0 only borrows the source's planes and 1 where it
  // has its own.
  ASSERT_EQ(alloc_pyramid_memory(nullptr, 90, 50, source->format, levels, 2, 0), kOk);
  ASSERT_EQ(alloc_pyramid_memory(nullptr, 90, 50, source->format, copies, 2, 1), kOk);
  ASSERT_EQ(build_wavelet_pyramid_m(source.get(), levels, 2, scratch.data(), scratch.size() * 4),
            kOk);
  EXPECT_EQ(levels[0].plane[0], source->plane[0]);
  // Level 1 is 36 wide, not the exact half of 38.
  EXPECT_EQ(std::pair(levels[1].width, levels[2].height), std::pair(36, 8));
  EXPECT_EQ(image_pyramid_copy_m(levels, copies, 0, 2), kOk);
  EXPECT_EQ(build_wavelet_pyramid_m(source.get(), nullptr, 2, nullptr, 0), kInvalidArgument);

  int successes = 0;
  for (int size = 64; size < 10000; size += 44) {
    const TestMemory memory(size);
    Image owned[3];
    // Only a success is freed here; a call that fails halfway has to give back what it took.
    if (alloc_pyramid_memory(memory.get(), 76, 44, source->format, owned, 2, 1) == kOk) {
      free_pyramid_memory(memory.get(), owned, 2, 1);
    }
    // Frees the pixels of the levels from first_owner on, and the record of each level. The record
    // is first copied out, so the planes are still known whatever happens to it.
    const auto check_and_free = [&](Image** pyramid, int first_owner) {
      for (int k = 0; k < 3; ++k) {
        Image level;
        std::memcpy(&level, static_cast<void*>(pyramid[k]), sizeof level);
        EXPECT_TRUE(same_pixels(level, copies[k]));
        if (k >= first_owner) FreeOffscreenMemory(memory.get(), &level);
        MMemFree(memory.get(), pyramid[k]);
      }
    };
    Image *built[3], *copied[3];
    if (build_wavelet_pyramid(memory.get(), source.get(), built, 2) != kOk) continue;
    if (image_pyramid_copy(memory.get(), built, copied, 2) == kOk) {
      ++successes;
      check_and_free(copied, 0);
    }
    // Level 0 of the built pyramid shares the planes of source, so only its record is freed. This
    // also runs when the copy failed.
    check_and_free(built, 1);
  }
  // Without a success the comparisons above would not have run at all.
  EXPECT_GT(successes, 0);
  free_pyramid_memory(nullptr, levels, 2, 0);
  free_pyramid_memory(nullptr, copies, 2, 1);
}

}  // namespace
}  // namespace velmora::test
