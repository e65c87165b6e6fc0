/*
 * Checks both families of the upscaler's interface against plain formulas, against its own
 * resampling functions, and for refused arguments and scarce memory. Most tests go through
 * upscale, which creates a handle, runs it once and destroys it; those about reuse or mismatched
 * images hold an Upscaler themselves. Expected luma comes from enlarged, and expected chroma from
 * resampled. Where a TestMemory is lent, it must outlive the handle, as it checks for leaks when
 * destroyed. The last tests look at the trained weights, first as tables and then by the gain they
 * bring.
 */
#include <cmath>

#include <velmora/upscaler.h>

#include "platform/result.h"
#include "support/failing_threads.h"
#include "support/host.h"
#include "support/scene.h"
#include "upscale/luma_formulas.h"
#include "upscale/seeds.h"
#include "warp/bilinear_resize.h"

namespace velmora::test {
namespace {

constexpr uint32_t kGrey = VELMORA_FORMAT_GREY;
constexpr uint32_t kI420 = VELMORA_FORMAT_I420;
constexpr uint32_t kNv12 = VELMORA_FORMAT_NV12;
constexpr uint32_t kNv21 = VELMORA_FORMAT_NV21;

enum Family { kWholeFactor, kGeneral };

// Owns one handle of either family and routes creation, runs and destruction to the matching
// functions. The constructor expects a handle exactly when creation succeeds. The destructor also
// runs after a failed creation, so uninitialising must cope with a null handle, and it must leave
// the handle null.
class Upscaler {
 public:
  Upscaler(Family family, uint32_t format, int src_width, int src_height, int dst_width,
           int dst_height, void* memory = nullptr)
      : family_(family) {
    const auto create = [&](auto init) {
      return init(memory, &handle_, format, src_width, src_height, dst_width, dst_height);
    };
    result_ = family == kGeneral ? create(VOR_InitOrvanth) : create(VOR_InitOrvanth_nX);
    EXPECT_EQ(handle_ != nullptr, result_ == kOk);
  }
  ~Upscaler() {
    (family_ == kGeneral ? VOR_UninitOrvanth : VOR_UninitOrvanth_nX)(&handle_);
    EXPECT_EQ(handle_, nullptr);
  }

  int result() const { return result_; }
  // Takes the descriptors by value, so the call works on copies and the caller's stay as they
  // were.
  int run(Image source, Image destination) {
    _tag_VOR_PARAM param{0.5f, 0.5f};
    return (family_ == kGeneral ? VOR_Orvanth : VOR_Orvanth_nX)(handle_, &source, &destination,
                                                                &param);
  }

 private:
  Family family_;
  void* handle_ = nullptr;
  int result_;
};

int upscale(Family family, const Image& source, const Image& destination, void* memory = nullptr) {
  Upscaler upscaler(family, source.format, source.width, source.height, destination.width,
                    destination.height, memory);
  // A failed creation is returned as it is, without a run; this counts on kOk being zero.
  return upscaler.result() ? upscaler.result() : upscaler.run(source, destination);
}

// Patches that are smooth, near the edge threshold, and wild.
TestImage patchwork(int width, int height, uint32_t format, Random& random) {
  TestImage image(width, height, format, 3);
  // Has to come before paint, which leaves these random values standing in the patches of kind 1.
  fill_random(*image, random);
  paint(image.luma(), [&](int x, int y) {
    const int kind = (x / 11 + y / 7) % 4;
    // Kind 3 spans 100 to 102, so inside a patch the Laplacian is at most 8 and stays under the
    // edge threshold of 20. Kinds 0 and 2 span 100 to 114, where it can reach 56 and falls on
    // either side.
    return kind == 1 ? image.luma().row(y)[x] : 100 + random.between(0, kind == 3 ? 2 : 14);
  });
  return image;
}

// Resizes the given luma and the source's own chroma separately. An enlarged luma can thus be
// combined with chroma that comes straight from the small image, as the tests of both families
// expect.
TestImage resampled(Plane<const uint8_t> luma, TestImage& source, int width, int height) {
  TestImage output(width, height, source->format);
  BilinearTables tables(nullptr, luma.width, luma.height, 1, width, height, 1);
  ImageResize_BL(luma.data, luma.width, luma.height, luma.pitch, 1, output.luma().data, width,
                 height, 0, height, output.luma().pitch, 0, tables.get());
  ImageResize_UV_BL(nullptr, source.get(), output.get());
  return output;
}

TEST(WholeFactor, FillsEveryDestinationByTheFormulas) {
  // Negative extras cut the enlargement off and positive ones continue it. The last case leaves a
  // single row at factor 2, since 18 * 2 - 35 = 1. Sources of 2 and 14 rows sit beside one 530
  // columns wide, and a height of 2 leaves no cell to filter.
  const struct {
    int width, height, extra_columns, extra_rows;
    uint32_t format;
  } cases[] = {{44, 38, 0, 0, kNv12},   {46, 16, 0, 0, kI420},   {10, 2, 0, 0, kNv21},
               {12, 14, 0, 0, kGrey},   {530, 6, 0, 0, kGrey},   {44, 34, -8, -10, kI420},
               {36, 20, -5, -3, kGrey}, {28, 18, 10, 14, kNv21}, {20, 18, 1, -35, kGrey}};
  Random random;
  TestMemory memory(1 << 18);
  for (const auto [width, height, extra_columns, extra_rows, format] : cases) {
    for (const int factor : {2, 3, 4}) {
      SCOPED_TRACE(testing::Message() << width << " x " << height << " times " << factor);
      TestImage source = patchwork(width, height, format, random);
      TestImage output(width * factor + extra_columns, height * factor + extra_rows, format, 5);
      ASSERT_EQ(upscale(kWholeFactor, *source, *output, memory.get()), kOk);
      EXPECT_TRUE(output.padding_intact());
      EXPECT_TRUE(same_pixels(
          output.luma(), enlarged(source.luma(), factor, output->width, output->height).plane()));

      // The chroma is cut off or continued as the luma is, not stretched.
      const TestImage whole = resampled(source.luma(), source, width * factor, height * factor);
      const Planes planes(*output);
      for (int i = 1; i < planes.count(); ++i) {
        // `last` is the first byte of the final chroma sample, and x % channels picks the
        // component within it. When 28 columns are doubled to 56, an interleaved row has last =
        // 54, so bytes 56 and 57 must repeat bytes 54 and 55.
        const int channels = planes.channels(i), last = whole.plane(i).width - channels;
        EXPECT_TRUE(follows(planes[i], [&](int x, int y) {
          return whole.plane(i).clamped_row(y)[std::min(x, last + x % channels)];
        }));
      }
    }
  }
}

// Also where the last cells and their neighbourhoods lie beyond the destination.
TEST(WholeFactor, ASmallerDestinationHoldsTheWholeEnlargementAsFarAsItReaches) {
  const struct {
    int width, height, missing_columns, missing_rows;
    uint32_t format;
  } cases[] = {{20, 20, 0, 7, kNv12}, {20, 20, 8, 0, kI420},  {36, 18, 5, 3, kNv21},
               {30, 16, 1, 1, kGrey}, {44, 22, 7, 30, kI420}, {24, 24, 2, 37, kNv12},
               {530, 16, 7, 5, kGrey}};
  Random random;
  for (const auto [width, height, missing_columns, missing_rows, format] : cases) {
    for (const int factor : {2, 3, 4}) {
      SCOPED_TRACE(testing::Message() << width << " x " << height << " times " << factor);
      const TestImage source = patchwork(width, height, format, random);
      const TestImage whole(factor * width, factor * height, format),
          cut(factor * width - missing_columns, factor * height - missing_rows, format, 5);
      ASSERT_EQ(upscale(kWholeFactor, *source, *whole), kOk);
      ASSERT_EQ(upscale(kWholeFactor, *source, *cut), kOk);
      EXPECT_TRUE(cut.padding_intact());
      const Planes planes(*cut);
      for (int i = 0; i < planes.count(); ++i) {
        // A chroma row holds width / 2 samples; at an odd width its plane counts a byte more.
        const int samples = i == 0 ? (*cut).width : (*cut).width / 2 * planes.channels(i);
        // At factor 2 the 36 x 18 case is 67 columns wide, so 66 bytes of each chroma row are
        // compared.
        const Plane<uint8_t> plane = planes[i].crop({0, 0, samples, planes[i].height});
        EXPECT_TRUE(follows(plane, [&](int x, int y) { return whole.plane(i).row(y)[x]; }))
            << "plane " << i;
      }
    }
  }
}

TEST(WholeFactor, NeitherAnEarlierRunNorMissingThreadsShow) {
  Random random;
  TestImage busy(40, 32), output(120, 96), expected(120, 96);
  fill_random(*busy, random);
  const TestImage source = patchwork(40, 32, kNv12, random);
  ASSERT_EQ(upscale(kWholeFactor, *source, *expected), kOk);

  // One handle and one output serve both runs. Anything that the busy image left in either would
  // show against the result of a fresh upscaler.
  Upscaler upscaler(kWholeFactor, kNv12, 40, 32, 120, 96);
  ASSERT_EQ(upscaler.run(*busy, *output), kOk);
  const FailingThreads failing;
  ASSERT_EQ(upscaler.run(*source, *output), kOk);
  EXPECT_TRUE(same_pixels(*output, *expected));
}

TEST(WholeFactor, SharpenedSeedsFollowTheFormula) {
  Random random;
  const TestImage source = patchwork(46, 8, kGrey, random);
  for (const int32_t gain : {20000, INT32_MAX}) {
    TestPlane<uint8_t> output(138, 24), edges(46, 8);
    const UpscaleRun run{source.luma(), output.plane(), 3, nullptr, edges.plane(), {}, {}};
    // Covers source rows 1 to 6 of 8, so rows 0 and 7 must keep their initial value, as must all
    // pixels between the seeds.
    ASSERT_EQ(Orvanth_nX_SeedSharpenStripe(run, 1, 6, gain), kOk);
    EXPECT_TRUE(follows(output.plane(), [&](int column, int row) -> int64_t {
      const int x = column / 3, y = row / 3;
      if (column % 3 || row % 3 || y == 0 || y == 7) return output.kUnwritten;
      const int value = source.luma().row(y)[x];
      // The first and last columns lack a neighbour, so their seeds are copied unsharpened, like
      // those whose curvature is below 4.
      const int64_t curvature = x == 0 || x == 45 ? 0 : laplacian_at(source.luma(), x, y);
      if (std::abs(curvature) < 4) return value;
      // The gain has 16 fractional bits. With 20000, a value of 100 and a curvature of -20 give
      // 6986368 >> 16 = 106. With INT32_MAX the product outgrows 32 bits, so it is formed in 64
      // and then clamped.
      return std::clamp<int64_t>((value * 65536 - gain * curvature + 32768) >> 16, 0, 255);
    }));
  }
}

TEST(General, TakesTheRouteOfItsSizes) {
  // Pins down which enlargement precedes the resampling. From 24 x 16, a target of 61 x 41 goes
  // through factor 3 and one of 120 x 80 through 4. An unchanged size, odd sides, a width of 8 or
  // a height of 14 or less take no enlargement.
  const struct {
    int width, height, dst_width, dst_height, factor;  // 1: only resampled
    uint32_t format;
  } cases[] = {{24, 16, 48, 32, 2, kNv12}, {24, 16, 96, 64, 4, kI420}, {24, 16, 48, 48, 2, kNv21},
               {24, 20, 26, 12, 2, kI420}, {24, 16, 61, 41, 3, kGrey}, {24, 16, 120, 80, 4, kNv12},
               {24, 16, 24, 16, 1, kI420}, {25, 17, 14, 40, 1, kNv12}, {8, 16, 24, 48, 1, kNv12},
               {24, 14, 48, 28, 1, kI420}, {2, 2, 30, 30, 1, kNv21}};
  Random random;
  TestMemory memory(1 << 16);
  for (const auto [width, height, dst_width, dst_height, factor, format] : cases) {
    SCOPED_TRACE(testing::Message() << "to " << dst_width << " x " << dst_height);
    TestImage source = patchwork(width, height, format, random);
    const TestImage output(dst_width, dst_height, format, 7);
    ASSERT_EQ(upscale(kGeneral, *source, *output, memory.get()), kOk);
    // Must live as long as luma below, which points into its pixels. The empty plane for factor 1
    // is not read.
    const TestPlane<uint8_t> large =
        factor == 1 ? TestPlane<uint8_t>(0, 0)
                    : enlarged(source.luma(), factor, factor * width, factor * height);
    const Plane<uint8_t> luma = factor == 1 ? source.luma() : large.plane();
    EXPECT_TRUE(same_pixels(*output, *resampled(luma, source, dst_width, dst_height)));
    EXPECT_TRUE(output.padding_intact());
  }
}

TEST(General, ResamplesIntoADestinationSmallerThanTheSource) {
  Random random;
  TestImage source = patchwork(24, 16, kNv12, random);
  // The planned widths are half, twice and two and a half times the source's. The run's 80 x 10
  // has fewer rows than the source, and the result must be the plain resampling whatever was
  // planned.
  for (const int planned_width : {12, 48, 60}) {
    Upscaler upscaler(kGeneral, kNv12, 24, 16, planned_width, 32);
    const TestImage output(80, 10);
    ASSERT_EQ(upscaler.run(*source, *output), kOk);
    EXPECT_TRUE(same_pixels(*output, *resampled(source.luma(), source, 80, 10)));
  }
}

// The same ramp in luma and in chroma, whose samples stand on the even luma pixels.
TEST(General, KeepsLumaAndChromaInRegister) {
  for (const uint32_t format : {kI420, kNv12, kNv21}) {
    for (const int side : {44, 64, 86, 118, 170}) {
      const TestImage source(32, 32, format), output(side, side, format);
      const int channels = Planes(*source).channels(1);
      paint(source.luma(), [](int x, int y) { return 5 * x + 3 * y; });
      // Chroma sample (x, y) has the value that luma has at (2x, 2y), as 5 * 2x + 3 * 2y = 10x +
      // 6y. The largest luma value is 248, so neither ramp wraps.
      paint(source.plane(1), [&](int x, int y) { return 10 * (x / channels) + 6 * y; });
      ASSERT_EQ(upscale(kGeneral, *source, *output), kOk);
      // Keeps luma position 2i short of source column 30, where the last chroma sample stands.
      // Beyond it chroma can only repeat while luma still rises.
      for (int i = 0; i < side * 15 / 32; ++i) {
        EXPECT_NEAR(output.plane(1).row(i)[i * channels], output.luma().row(2 * i)[2 * i], 1);
      }
    }
  }
}

TEST(Upscaler, FlatImagesStayFlat) {
  for (const int level : {0, 1, 137, 255}) {
    // From 16 pixels these are the factors 2, 3 and 4 and a ratio just above 4.6. The levels
    // include both ends of the range, where a rounding error could wrap or be clamped.
    for (const int side : {32, 48, 64, 74}) {
      const TestImage source(16, 16), output(side, side);
      for (const Plane<uint8_t> plane : Planes(*source)) fill_plane(plane, level);
      ASSERT_EQ(upscale(kGeneral, *source, *output), kOk);
      for (const Plane<uint8_t> plane : Planes(*output)) {
        EXPECT_TRUE(follows(plane, [&](int, int) { return level; }));
      }
    }
  }
}

TEST(Upscaler, CreationChecksItsArguments) {
  // For a width of 20 the whole-factor family takes a destination of 32 columns but refuses 31 and
  // 92. The general family calls empty or negative sizes invalid, while an odd source with an even
  // destination is unsupported. The last size passes those checks and fails only for want of
  // memory.
  const struct {
    Family family;
    uint32_t format;
    int width, height, dst_width, dst_height, result;
  } cases[] = {{kWholeFactor, kNv12, 20, 16, 32, 32, kOk},
               {kWholeFactor, kNv12, 20, 16, 31, 32, kUnsupported},
               {kWholeFactor, kNv12, 20, 16, 92, 32, kUnsupported},
               {kWholeFactor, kNv12, 20, 16, INT_MAX, 32, kUnsupported},
               {kWholeFactor, kNv12, 21, 16, 42, 32, kUnsupported},
               {kWholeFactor, kNv12, 20, 17, 40, 34, kUnsupported},
               {kWholeFactor, kNv12, 8, 16, 16, 32, kUnsupported},
               {kWholeFactor, kNv12, 20, 0, 40, 32, kUnsupported},
               {kWholeFactor, kNv12, 20, 16, 40, 0, kUnsupported},
               {kWholeFactor, VELMORA_FORMAT_NV16, 20, 16, 40, 32, kUnsupported},
               {kGeneral, kNv12, 0, 16, 40, 32, kInvalidArgument},
               {kGeneral, kNv12, 20, 16, 10, -2, kInvalidArgument},
               {kGeneral, kNv12, 21, 16, 50, 32, kUnsupported},
               {kGeneral, kNv12, 20, INT_MAX - 1, 50, 32, kOutOfMemory}};
  // Shared by all cases, so its check at the end also covers creations that failed halfway.
  TestMemory memory(1 << 14);
  for (const auto& c : cases) {
    const Upscaler upscaler(c.family, c.format, c.width, c.height, c.dst_width, c.dst_height,
                            memory.get());
    EXPECT_EQ(upscaler.result(), c.result) << "case " << &c - cases;
  }
  EXPECT_EQ(VOR_InitOrvanth(nullptr, nullptr, kNv12, 20, 16, 40, 32), kInvalidArgument);
  EXPECT_EQ(VOR_InitOrvanth_nX(nullptr, nullptr, kNv12, 20, 16, 40, 32), kInvalidArgument);
}

TEST(Upscaler, RefusesImagesThatDoNotMatch) {
  const TestImage source(20, 16), output(40, 32);
  // Copies of the descriptor share the pixels of output, so each spoils a single field: a missing
  // plane, a pitch one byte short of the width, and one whose product with the height exceeds 32
  // bits.
  Image no_chroma = *output, short_pitch = *output, vast_pitch = *output;
  no_chroma.plane[1] = nullptr;
  short_pitch.pitch[0] = 39;
  vast_pitch.pitch[0] = INT32_MAX;
  for (const Family family : {kWholeFactor, kGeneral}) {
    // The same handle meets all the mismatches in turn, so a refusal must not depend on a new one.
    Upscaler upscaler(family, kNv12, 20, 16, 40, 32);
    EXPECT_EQ(upscaler.run(*TestImage(20, 18), *output), kInvalidArgument);
    EXPECT_EQ(upscaler.run(*source, *TestImage(38, 32)), kInvalidArgument);
    EXPECT_EQ(upscaler.run(*source, *TestImage(40, 32, kGrey)), kInvalidArgument);
    EXPECT_EQ(upscaler.run(*source, *TestImage(40, 32, kI420)), kInvalidArgument);
    EXPECT_EQ(upscaler.run(*source, no_chroma), kInvalidArgument);
    EXPECT_EQ(upscaler.run(*source, short_pitch), kInvalidArgument);
    EXPECT_EQ(upscaler.run(*source, vast_pitch), kInvalidArgument);
  }
  EXPECT_EQ(VOR_Orvanth(nullptr, nullptr, nullptr, nullptr), kInvalidArgument);
  EXPECT_EQ(VOR_Orvanth_nX(nullptr, nullptr, nullptr, nullptr), kInvalidArgument);
}

TEST(Upscaler, ReportsEveryShortageOfMemory) {
  Random random;
  const TestImage source = patchwork(20, 16, kNv12, random);
  const FailingThreads for_speed;
  const struct {
    Family family;
    int width, height;
  } cases[] = {{kGeneral, 40, 32}, {kGeneral, 50, 32}, {kWholeFactor, 40, 27}};
  for (const auto [family, width, height] : cases) {
    const TestImage expected(width, height), output(width, height);
    ASSERT_EQ(upscale(family, *source, *expected), kOk);
    int result = kOutOfMemory;
    // Grows the memory in steps of 32 bytes until the result is something other than kOutOfMemory,
    // so each allocation gets its turn to fail. Every step has its own TestMemory, which checks
    // that the failed attempt gave everything back. Another error code ends the loop too, and the
    // check after it then fails.
    for (int size = 256; result == kOutOfMemory; size += 32) {
      const TestMemory memory(size);
      result = upscale(family, *source, *output, memory.get());
    }
    EXPECT_EQ(result, kOk);
    EXPECT_TRUE(same_pixels(*output, *expected));
  }
}

TEST(TrainedTables, FlatClassIsBilinearAndEveryFilterKeepsTheLevel) {
  for (const int factor : {2, 3, 4}) {
    const int taps = factor == 2 ? 9 : 13, one = factor == 2 ? 16384 : 8192;
    // Folding a code with its inverse leaves the top bit clear, hence half of the 1 << taps
    // patterns.
    for (int census_class = 0; census_class < 1 << (taps - 1); ++census_class) {
      // Pixel 0 is left out for factors 3 and 4, whose tables hold no weights for it.
      for (int p = factor == 2 ? 0 : 1; p < factor * factor; ++p) {
        int sum = 0;
        for (int k = 0; k < taps; ++k) {
          sum += weight_of(factor, census_class, k, p % factor, p / factor);
        }
        // Passes for sums from 16384 to 16448 at factor 2, and from 8192 to 8224 otherwise. Within
        // that excess the truncating shift returns any flat level unchanged, while a sum just one
        // too small would turn 255 into 254.
        ASSERT_EQ(sum * 255 / one, 255) << factor << "x, class " << census_class;
      }
    }
  }
  // Taps count row by row, so 4 is the centre of the square, 5 its right neighbour and 8 the lower
  // right one. The weights are the bilinear 9/16, 3/16 and 1/16 of 16384.
  EXPECT_EQ(weight_of(2, 0, 4, 0, 0), 9216);
  EXPECT_EQ(weight_of(2, 0, 5, 1, 0), 3072);
  EXPECT_EQ(weight_of(2, 0, 8, 1, 1), 1024);
  EXPECT_EQ(weight_of(2, 77, 4, 0, 0), 16384);
  // Tap 6 is the centre of the diamond and 7 the pixel to its right. Of 8192 these are 2/3, 1/3
  // and 3/4.
  EXPECT_EQ(weight_of(3, 0, 6, 1, 0), 5461);
  EXPECT_EQ(weight_of(3, 0, 6, 2, 0), 2731);
  EXPECT_EQ(weight_of(4, 0, 7, 3, 0), 6144);

  TrainData_File2Array_2x();
  TrainData_File2Array_3x();
  TrainData_File2Array_4x();
}

// No interpolation gains this much, and a table that is out of step loses many decibels.
TEST(TrainedTables, BeatTheBaseInterpolationOnAnUnseenScene) {
  constexpr int kSide = 240;
  const TestImage truth(kSide, kSide, kGrey);
  render_scene(*truth, Homography::zoom({0, 0, 2 * kSide, 2 * kSide}, kSide, kSide));
  for (const int factor : {2, 3, 4}) {
    const TestImage small(kSide / factor, kSide / factor, kGrey), output(kSide, kSide, kGrey);
    paint(small.luma(), [&](int x, int y) {
      double sum = 0, total = 0;
      for (int dy = -factor; dy <= factor; ++dy) {
        for (int dx = -factor; dx <= factor; ++dx) {
          // A Gaussian with a deviation of 0.3 * factor pixels, centred on the first pixel of each
          // cell because the enlargement puts its seeds there. Centring it on the middle of the
          // cell would shift the result against the truth.
          const double weight = std::exp(-(dx * dx + dy * dy) / (0.18 * factor * factor));
          const int column = std::clamp(x * factor + dx, 0, kSide - 1);
          sum += weight * truth.luma().clamped_row(y * factor + dy)[column];
          total += weight;
        }
      }
      // The half rounds to the nearest level, since paint truncates.
      return sum / total + 0.5;
    });
    ASSERT_EQ(upscale(kWholeFactor, *small, *output), kOk);
    const TestPlane<uint8_t> base = base_of(small.luma(), factor, kSide, kSide);
    const double gain = 20 * std::log10(rms_difference(base.plane(), truth.luma()) /
                                        rms_difference(output.luma(), truth.luma()));
    // Half a decibel means that the base interpolation's error is at least about 6 percent larger
    // than the upscaler's.
    EXPECT_GT(gain, 0.5) << factor << "x";
  }
}

}  // namespace
}  // namespace velmora::test
