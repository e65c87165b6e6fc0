/*
 * Checks the two slice builders, which resample one frame into bytes interleaved with those of
 * other frames. Slice owns the buffer, calls a builder and knows the layout; its row() turns a
 * model into 16.16 fixed-point start and step values. Row then computes the expected sample at a
 * position, with reference() for ref_buildScaleSlice and warped() for
 * buildWarpScaleSlice_Invert_Affine. Further tests cover the counts of positions outside and
 * inside the frame, and extreme models.
 */
#include "fusion/merge/scale_slice.h"

#include <array>
#include <cmath>

#include "support/images.h"
#include "support/scene.h"

namespace velmora::test {
namespace {

constexpr int kOne = 65536;
constexpr int kFrames = 3, kIndex = 1;

using Model = std::array<float, 9>;
using Builder = decltype(&ref_buildScaleSlice);

// One output row the obvious way. Channel 0 is luma, and its positions are those of the row.
struct Row {
  const Image& frame;
  int x, y, dx, dy, n;
  bool even;
  int w = frame.width, h = frame.height;

  int p(int c, int i, int j) const {
    if (c == 0 || frame.format == VELMORA_FORMAT_I420) return Planes(frame)[c].row(j)[i];
    return Planes(frame)[1].row(j)[2 * i + c - 1];
  }
  // The weights add up to 65536, so the result carries 16 more bits than the inputs. The position
  // must not be negative, as % would then give a negative weight.
  static int mix(int a, int b, int at) { return a * (kOne - at % kOne) + b * (at % kOne); }
  int across(int c, int u, int j) const { return mix(p(c, u >> 16, j), p(c, (u >> 16) + 1, j), u); }
  int bilinear(int c, int u, int v) const {
    // Dropping 11 bits after the first mix leaves 5 bits of fraction, so the second mix ends at 21
    // bits. The peak, 255 << 21, fits an int; with all 16 bits kept it would overflow.
    return (mix(across(c, u, v >> 16) >> 11, across(c, u, (v >> 16) + 1) >> 11, v) + (1 << 20)) >>
           21;
  }

  int warped(int c, int k) const {
    // The fast part starts at an even position, and ends at one too unless the whole row is valid.
    const int s = (countScaleSlice_LeadOutside(x, y, dx, dy, n, h) + 1) & ~1;
    int e = countScaleSlice_ValidRun(x, y, dx, dy, n, w, h);
    if (e != n) e = (e - 1) & ~1;
    const int half = c > 0, u = (x + k * dx) >> half, v = (y + k * dy) >> half;
    // The fast part goes in blocks of eight and leaves at least one position over. With s = 0 and
    // e = 20 it covers 8 * (11 / 8 + 1) = 16 positions, and the last four take the slower path
    // below.
    if (e <= n && e - s > 8 && k >= s && k < s + 8 * ((e - s - 9) / 8 + 1)) {
      // In the fast part chroma takes the nearest sample to the upper left, and luma drops its
      // fraction before the rows are mixed.
      if (c > 0) return p(c, u >> 16, v >> 16);
      return (mix(across(0, u, v >> 16) >> 16, across(0, u, (v >> 16) + 1) >> 16, v) + 128) >> 16;
    }
    const int right = (w >> half) - 1, bottom = (h >> half) - 1;
    if (u >= 0 && u >> 16 < right && v >= 0 && v >> 16 < bottom) return bilinear(c, u, v);
    // Without a full set of four neighbours the nearest pixel inside the frame is used.
    return p(c, std::clamp(u >> 16, 0, right), std::clamp(v >> 16, 0, bottom));
  }

  int reference(int c, int k) const {
    // Rows are mixed only at a fractional y that is far enough from the bottom; an even row, which
    // also carries chroma, stops one row sooner.
    const bool two_rows = y % kOne != 0 && y <= (h - (even ? 2 : 1)) * kOne;
    const int r = std::min(y >> 16, h - 1), top = c > 0 ? r / 2 : r;
    // An odd luma row lies between two chroma rows: luma row 5 averages chroma rows 2 and 3. The
    // last row is left out because it has no chroma row below.
    const bool summed = two_rows || (c > 0 && r % 2 == 1 && r != h - 1);
    const auto sum = [&](int i) { return p(c, i, top) + p(c, i, top + 1); };
    const auto single = [&](int i) { return summed ? (sum(i) + 1) >> 1 : p(c, i, top); };

    // Exact doubling has rules of its own: positions alternate between a copied column and the
    // mean of two columns.
    if (dx == kOne / 2 && (!two_rows || y % kOne == kOne / 2)) {
      // At 38 columns, x = 0 and an even whole row, the run is 2 * (38 - 3) = 70. Positions 70 to
      // 75 then all repeat luma column 35.
      const int run = std::min(2 * (w - (x >> 16) - (even && !two_rows ? 3 : 2)), n);
      const auto column = [&](int at) { return c > 0 ? (x >> 17) + at / 4 : (x >> 16) + at / 2; };
      const int i = column(k), last = column(run - 1);
      if (k >= run) return c == 0 ? single(last + 1) : two_rows ? single(last) : p(c, last, top);
      if ((c > 0 ? k / 2 : k) % 2 == 0) return single(i);
      return summed ? (sum(i) + sum(i + 1) + 2) >> 2 : (p(c, i, top) + p(c, i + 1, top) + 1) >> 1;
    }
    // The step must be positive here. At equal size an even whole row gives 38 - 2 - 1 = 35, made
    // even as 36, and positions 36 and 37 both repeat column 36.
    int run = std::min(((w - (!even ? 1 : two_rows ? 3 : 2)) * kOne - x) / dx - 1, n);
    run += even && run % 2;
    const int u = (x + k * dx) >> (c > 0), last = (x + (run - 1) * dx) >> 16;
    if (two_rows) {
      if (k < run) return bilinear(c, u, y >> (c > 0));
      return c > 0 ? p(c, last / 2, top) : mix(p(0, last + 1, r), p(0, last + 1, r + 1), y) >> 16;
    }
    if (k >= run) return single(c > 0 ? (x + (run - 2) * dx) >> 17 : last + 1);
    // Each sum holds two rows, hence a shift by 17 instead of 16, with half of that added for
    // rounding.
    if (summed) return (mix(sum(u >> 16), sum((u >> 16) + 1), u) + kOne) >> 17;
    return (across(c, u, top) + kOne / 2) >> 16;
  }
};

struct Slice {
  Rect window;
  int width, height;
  int first_column = 0;
  float scale_x = 1.0f * width / width_of(window), scale_y = 1.0f * height / height_of(window);
  TestPlane<uint8_t> bytes{2 * kFrames * width, height};

  void build(Builder builder, TestImage& frame, Model model) {
    builder(frame.get(), 0, height, width, model.data(), scale_x, scale_y, bytes.data(), kIndex,
            kFrames, bytes.pitch(), first_column, width, &window);
  }

  // Whether the frame's bytes are sample(channel, position, row), and all others untouched.
  template <class Sample>
  ::testing::AssertionResult holds(Sample sample) const {
    return follows(bytes.plane(), [&](int i, int y) -> int {
      // Even rows hold four groups per pair of pixels, odd rows one group per pixel. Byte 16 of an
      // even row is group 5, thus kind 1 and luma column 3, and 16 % 3 = 1 makes it this frame's.
      const int group = i / kFrames, kind = y % 2 == 0 ? group % 4 : 0;
      const int x = y % 2 == 0 ? group / 4 * 2 + (kind == 1) : group;
      // Odd rows fill only the first half of the buffer's width; the rest has to stay unwritten.
      if (i % kFrames != kIndex || x < first_column || x >= width) return bytes.kUnwritten;
      return sample(std::max(kind - 1, 0), x - first_column, y);
    });
  }

  Row row(const Image& frame, const Model& m, int r) const {
    // The scales enter as reciprocals in float, and the sums keep this order, because another form
    // could round to a different fixed-point position.
    const float x = window.left + first_column * (1 / scale_x), y = window.top + r * (1 / scale_y);
    return {frame,
            static_cast<int>(0.5f + kOne * (m[2] + m[0] * x + m[1] * y)),
            static_cast<int>(0.5f + kOne * (m[5] + m[3] * x + m[4] * y)),
            static_cast<int>(0.5f + m[0] * kOne * (1 / scale_x)),
            static_cast<int>(0.5f + m[3] * kOne * (1 / scale_x)),
            width - first_column,
            r % 2 == 0};
  }
};

TEST(ScaleSlice, FollowsTheFormulasAtEveryKindOfZoom) {
  const Slice slices[] = {{{0, 0, 38, 14}, 38, 14},    {{0, 0, 38, 14}, 76, 28},
                          {{0, 0, 38, 14}, 76, 42},    {{0, 0, 38, 14}, 26, 10},
                          {{17, 5, 38, 14}, 42, 18},   {{17, 5, 38, 14}, 70, 30, 6},
                          {{3, 2, 23, 11}, 40, 18, 4}, {{4, 3, 12, 7}, 8, 4}};
  Random random;
  for (const uint32_t format : {VELMORA_FORMAT_I420, VELMORA_FORMAT_NV21}) {
    TestImage frame(38, 14, format, 3);
    fill_random(*frame, random);
    // Each slice is copied for every format, so that it starts from unwritten bytes.
    for (Slice slice : slices) {
      SCOPED_TRACE(::testing::Message() << slice.width << " x " << slice.height);
      Model model = Homography().to_floats();
      slice.build(ref_buildScaleSlice, frame, model);
      EXPECT_TRUE(slice.holds(
          [&](int c, int k, int y) { return slice.row(*frame, model, y).reference(c, k); }));

      // The first trial still uses the identity model; the later ones use a random shift and turn
      // about the frame's middle.
      for (int trial = 0; trial < 5; ++trial) {
        slice.build(buildWarpScaleSlice_Invert_Affine, frame, model);
        EXPECT_TRUE(slice.holds(
            [&](int c, int k, int y) { return slice.row(*frame, model, y).warped(c, k); }));
        const double dx = random.uniform(-5, 5), dy = random.uniform(-3, 3);
        model = Homography::shake(dx, dy, random.uniform(-9, 9), {19, 7}).to_floats();
      }
    }
  }
}

TEST(ScaleSlice, CountsWhereARowEntersAndLeavesTheFrame) {
  struct Case {
    double x, y, dx, dy;
    int lead, run;
  };
  // 20 positions in a frame of 30 x 10.
  const Case cases[] = {
      {0, 4, 1, 0, 0, 20},     {-2.5, 4, 1, 0, 3, 20},     {15.5, 4, 1, 0, 0, 14},
      {0, 9, 1, 0, 20, 0},     {0, -0.5, 1, 0, 20, 0},     {0, -1, 1, 0.25, 5, 20},
      {0, 6, 1, 0.25, 0, 8},   {0, 10, 1, -0.25, 5, 20},   {0, 2, 1, -0.25, 0, 8},
      {0, -9, 1, 0.25, 20, 0}, {0, 19, 1, -0.25, 20, 0},   {-1, 4, 0, 0, 20, 20},
      {29, 4, 0, 0, 0, 0},     {-32768, 4, 32767, 0, 2, 2}};
  for (const Case& c : cases) {
    const int x = c.x * kOne, y = c.y * kOne, dx = c.dx * kOne, dy = c.dy * kOne;
    EXPECT_EQ(countScaleSlice_LeadOutside(x, y, dx, dy, 20, 10), c.lead) << c.x << ", " << c.y;
    EXPECT_EQ(countScaleSlice_ValidRun(x, y, dx, dy, 20, 30, 10), c.run) << c.x << ", " << c.y;
  }
}

// Each channel is flat, so that a sample from the padding, or none at all, shows.
TEST(ScaleSlice, ReadsOnlyTheFrameWhateverTheModel) {
  const float values[] = {0, 1e-7f, 0.5f, 1, -1, -7.5f, 21.5f, 3e4f, -1e30f, INFINITY, NAN};
  Random random;
  for (int trial = 0; trial < 1500; ++trial) {
    const int width = 2 << trial % 5, height = 2 * random.between(1, 3);
    TestImage frame(width, height, VELMORA_FORMAT_I420, 2);
    for (int c = 0; c < 3; ++c) fill_plane(frame.plane(c), 200 + c);
    Model model = Homography().to_floats();
    // Up to three of the six affine terms are replaced, among others by infinity, NaN and values
    // far beyond the fixed-point range.
    for (int i = 0; i < trial % 4; ++i) {
      const float value = values[random.between(0, std::size(values) - 1)];
      model[random.between(0, 5)] = value;
    }
    // This model mirrors the frame, so that positions run from right to left.
    if (trial % 7 == 0) model = {-1, 0, 0.5f * width, 0, 1, 0.5f};

    for (const Builder builder : {ref_buildScaleSlice, buildWarpScaleSlice_Invert_Affine}) {
      Slice slice{{0, 0, width, height}, width * (1 + trial % 3), 4};
      slice.build(builder, frame, model);
      ASSERT_TRUE(slice.holds([](int c, int, int) { return 200 + c; })) << trial;
    }
  }
}

}  // namespace
}  // namespace velmora::test
