/*
 * Checks the frame warps and resizes against slow per-pixel models that repeat their arithmetic
 * exactly, rounding included. expect_samples asks a formula for each sample of each plane; for
 * warps that is a PixelWarp, which finds the pixel's 16 x 16 patch, decides whether the patch lies
 * well inside the source and picks a sampling rule of Channel to match. for_plane first adapts the
 * luma model to chroma. Other tests feed in extreme models to see that nothing outside the source
 * reaches the output, and cover refusals, weight maps and lookup tables.
 */
#include "warp/frame_warp.h"

#include <cmath>
#include <limits>

#include "kpr/core/matrix.h"
#include "platform/result.h"
#include "support/host.h"
#include "support/images.h"
#include "warp/image_warp.h"
#include "warp/resample.h"

namespace velmora::test {
namespace {

using Model = std::array<float, 9>;
constexpr uint8_t kUnwritten = TestPlane<uint8_t>::kUnwritten;
constexpr uint32_t kFormats[] = {VELMORA_FORMAT_NV12, VELMORA_FORMAT_I420};

// Ranges from 0 to 128 inclusive: a position just short of the next pixel rounds up to 128, which
// puts the whole weight on that pixel.
int fraction(float position) { return (position - std::floor(position)) * 128 + 0.5f; }
// 128 when the position falls on a pixel, down to 64 halfway between two. At 10.3 the fraction is
// 38, so the result is 90.
int closeness(float position) { return std::max(fraction(position), 128 - fraction(position)); }

// Position k of a patch, summed in the kernels' order.
float patch_position(float position, float step, int k) {
  // Float sums depend on their order: k = 6 adds two single steps and then one jump of four, which
  // may differ in the last bits from 6 * step.
  for (int i = 0; i < k % 4; ++i) position += step;
  for (int i = 0; i < k / 4; ++i) position += 4 * step;
  return position;
}

// One channel of a plane, sampled the obvious way.
struct Channel {
  Plane<uint8_t> plane;
  int channels;
  int channel;

  int width() const { return plane.width / channels; }
  int at(int x, int y) const {
    return plane.clamped_row(y)[std::clamp(x, 0, width() - 1) * channels + channel];
  }

  int sample(float x, float y) const {
    // Conversion to int truncates toward zero, so x and y must not be negative if ix and iy are to
    // be the upper left tap.
    const int ix = x, iy = y, fx = fraction(x), fy = fraction(y);
    return ((at(ix, iy) * (128 - fx) + at(ix + 1, iy) * fx) * (128 - fy) +
            (at(ix, iy + 1) * (128 - fx) + at(ix + 1, iy + 1) * fx) * fy + 8192) >>
           14;
  }

  int sample_fixed(int x, int y, bool identity) const {
    const int ix = x >> 16, iy = y >> 16, fx = x & 65535, fy = y & 65535;
    // The last column and row count as outside, since they lack a neighbour to blend with. At the
    // identity scale such pixels stay unwritten; at others they take a single pixel, clamped to
    // the source.
    if (ix < 0 || iy < 0 || ix >= width() - 1 || iy >= plane.height - 1) {
      return identity ? kUnwritten : at(ix, iy);
    }
    // Dropping 11 bits leaves at most 255 * 32, which times 65536 is 534773760 and fits an int.
    // The remaining 5 + 16 fractional bits go in the final shift by 21.
    const int top = (at(ix, iy) * (65536 - fx) + at(ix + 1, iy) * fx) >> 11;
    const int bottom = (at(ix, iy + 1) * (65536 - fx) + at(ix + 1, iy + 1) * fx) >> 11;
    return (top * (65536 - fy) + bottom * fy + (1 << 20)) >> 21;
  }
};

// variant selects how the perspective divide is approximated, and coarse permits whole-pixel
// copies when the scale is close to 1.
struct Method {
  int type;
  int variant;
  bool coarse;
};

// What a warp does with one pixel of a width x height destination.
class PixelWarp {
 public:
  // Works out what the pixel shares with its patch. scale is the nominal zoom, passed in and not
  // read from the model; 0.99 counts as unit_ but not as identity_.
  PixelWarp(const Channel& source, const Model& model, float scale, Method method, int width,
            int height, int x, int y)
      : source_(source),
        m_(model),
        method_(method),
        unit_(std::abs(scale - 1) < 0.01),
        identity_(std::abs(scale - 1) <= 0.001f),
        k_(x % 16),
        r_(y % 16),
        x0_(x - k_),
        y0_(y - r_),
        width_(std::min(16, width - x0_)) {
    // An affine warp ignores the model's last row, which makes the divisor 1 everywhere.
    if (method.type == kAffineWarp) m_[6] = m_[7] = 0, m_[8] = 1;
    origin_ = map(x0_, y0_);
    // Only the diagonal terms enter the step. m_[1] and m_[3] move the patch's origin but do not
    // slant the pixels inside a patch that is sampled with this step.
    step_ = ivx::Point2f(m_[0], m_[4]) * (1 / divisor(x0_, y0_));
    const bool forced = unit_ && method.coarse && method.type == kHomographyWarp && !exact();
    const ivx::Point2f end = origin_ + 15 * (forced ? ivx::Point2f(1, 1) : step_);
    // Needs a complete patch whose first and last samples keep clear of the source's borders. A
    // NaN position compares false and so falls to the edge rules.
    inner_ = width_ == 16 && y0_ + 16 <= height && origin_.x > 2 && origin_.y > 2 &&
             end.x < source.width() - 4 && end.y < source.plane.height - 4;
  }

  int value() const {
    if (!inner_) return exact() ? between_row_ends() : along_frozen_row();
    if (exact()) return between_corners();
    if (!unit_) return source_.sample(column(), row());
    if (method_.coarse) return source_.at(int(origin_.x + 0.5f) + k_, int(origin_.y + 0.5f) + r_);
    // Snapping the origin to 128ths gives the whole patch one fraction: 10.3 becomes 10 + 38 /
    // 128, and adding k_ leaves the 38 as it is.
    const auto snapped = [](float p) { return std::floor(p) + fraction(p) / 128.f; };
    return source_.sample(snapped(origin_.x) + k_, snapped(origin_.y) + r_);
  }

  // Inner pixels score 32 to 128, as each closeness is at least 64 and (64 * 64 + 64) >> 7 is 32.
  // Near the edges an axis outside the source counts as 32, so the product can fall to 8.
  int weight() const {
    if (inner_) return (closeness(column()) * closeness(row()) + 64) >> 7;
    const auto axis = [&](int first, int diagonal, int steps, int size) {
      float position = frozen(first) * x0_ + frozen(first + 1) * y0_ + frozen(first + 2);
      for (int i = 0; i < steps; ++i) position += frozen(diagonal);
      return position < 0 || position > size - 1 ? 32 : closeness(position);
    };
    return (axis(0, 0, k_, source_.width()) * axis(3, 4, r_, source_.plane.height) + 64) >> 7;
  }

 private:
  static int fixed(float value, int one = 65536) { return value * one + 0.5f; }
  bool exact() const { return method_.variant == kInterpolatedCorners; }
  float divisor(int x, int y) const { return m_[6] * x + m_[7] * y + m_[8]; }
  // Uses the divisor at the patch's first pixel for the whole patch: exact there, and drifting
  // further in when the model has perspective.
  float frozen(int i) const { return m_[i] / divisor(x0_, y0_); }
  float column() const { return patch_position(origin_.x, step_.x, k_); }
  float row() const { return patch_position(origin_.y, step_.y, r_); }
  ivx::Point2f map(int x, int y) const {
    return ivx::Point2f(m_[0] * x + m_[1] * y + m_[2], m_[3] * x + m_[4] * y + m_[5]) *
           (1 / divisor(x, y));
  }

  // Unlike the inner step, this includes the shear terms. Start and step are rounded to 16.16
  // separately, so the step's rounding error is multiplied by k_, up to 15 times.
  int along_frozen_row() const {
    const auto axis = [&](int i) {
      return fixed(frozen(i + 2) + frozen(i) * x0_ + frozen(i + 1) * (y0_ + r_)) +
             k_ * fixed(frozen(i));
    };
    return source_.sample_fixed(axis(0), axis(3), identity_);
  }

  // Projects both ends of the row and interpolates between them. The far end is one past the last
  // column, so the divisor is width_, which is below 16 in a patch cut off at the right.
  int between_row_ends() const {
    const auto axis = [&](float from, float to) {
      return fixed(from) + k_ * ((fixed(to) - fixed(from) + width_ / 2) / width_);
    };
    const ivx::Point2f a = map(x0_, y0_ + r_), b = map(x0_ + width_, y0_ + r_);
    return source_.sample_fixed(axis(a.x, b.x), axis(a.y, b.y), identity_);
  }

  int between_corners() const {
    const auto axis = [&](float ivx::Point2f::*coordinate) {
      const auto at = [&](int x, int y) { return fixed(map(x0_ + x, y0_ + y).*coordinate, 4096); };
      // Corners carry 12 fractional bits, and the factor 16 brings them to 16.16. The low four
      // bits of the first term are clear, so | 8 adds half before the shift by 4: corners 16
      // pixels apart give (65536 * 16 | 8) >> 4 = 65536, one pixel per column. The r_ term is zero
      // when the corners form a parallelogram.
      const int step =
          ((at(16, 0) - at(0, 0)) * 16 | 8) + r_ * (at(0, 0) + at(16, 16) - at(0, 16) - at(16, 0));
      return at(0, 0) * 16 + r_ * (at(0, 16) - at(0, 0)) + k_ * (step >> 4);
    };
    return source_.sample_fixed(axis(&ivx::Point2f::x), axis(&ivx::Point2f::y), identity_);
  }

  Channel source_;
  Model m_;
  Method method_;
  bool unit_, identity_, inner_;
  // Declaration order matters: x0_ is initialised from k_, y0_ from r_ and width_ from x0_.
  int k_, r_, x0_, y0_, width_;
  ivx::Point2f origin_, step_;
};

Model for_plane(Model m, int plane) {
  // Halving source and destination coordinates alike keeps the linear part, halves the offsets and
  // doubles the perspective terms. This holds only if m[8] is 1.
  return plane == 0 ? m : Model{m[0], m[1], m[2] / 2, m[3], m[4], m[5] / 2, m[6] * 2, m[7] * 2, 1};
}

// Expects every sample to be formula(the source's channel, plane, x, y), with x in pixels.
template <class Formula>
void expect_samples(const TestImage& image, const TestImage& source, Formula formula) {
  const Planes planes(*source);
  for (int i = 0; i < planes.count(); ++i) {
    const int channels = planes.channels(i);
    EXPECT_TRUE(
        follows(image.plane(i),
                [&](int x, int y) {
                  return formula(Channel{planes[i], channels, x % channels}, i, x / channels, y);
                }))
        << "plane " << i;
  }
  EXPECT_TRUE(image.padding_intact());
}

// Near the identity times a zoom, and leaving the source on one side or another.
Model shaken(float scale, Random& random) {
  const auto about = [&](double spread) { return float(random.uniform(-spread, spread)); };
  // A braced list is evaluated left to right, which fixes the order of the random draws.
  return {scale,
          about(0.02) * scale,
          4 + about(9),
          about(0.02) * scale,
          scale * (1 + about(0.05)),
          4 + about(9),
          about(1e-4),
          about(1e-4),
          1};
}

TestImage noise_image(int width, int height, uint32_t format, Random& random) {
  TestImage image(width & ~1, height & ~1, format, random.between(0, 1));
  fill_random(*image, random);
  return image;
}

TEST(FrameWarp, FollowsItsFormulasAtEveryScale) {
  const Method methods[] = {{1, 2, false}, {1, 2, true}, {2, 1, true}, {2, 2, false}, {2, 2, true}};
  Random random;
  for (const float scale : {0.08f, 0.27f, 0.5f, 0.93f, 0.99f, 1.f, 1.02f, 1.5f, 1.9f, 2.6f}) {
    for (const Method& method : methods) {
      for (const uint32_t format : kFormats) {
        SCOPED_TRACE(::testing::Message() << scale << " " << method.type << method.variant);
        TestImage source = noise_image(76 * scale + 20, 70 * scale + 20, format, random);
        // A height of 70 is four patches and 6 rows, so the bottom patches are incomplete; each
        // width except 64 and 80 cuts off the right-hand ones too.
        TestImage warped(64 + 2 * random.between(0, 15), 70, format, 3);
        Model model = shaken(scale, random);
        if (std::abs(scale - 1) < 0.01) model[4] = 1.005f;  // or the scale would not count as 1
        ASSERT_EQ(img_affine_homo_warp_opt(source.get(), warped.get(), model.data(), method.type,
                                           method.coarse, method.variant),
                  kOk);
        expect_samples(warped, source, [&](const Channel& channel, int plane, int x, int y) {
          const int shift = plane > 0;
          return PixelWarp(channel, for_plane(model, plane), scale, method, warped->width >> shift,
                           warped->height >> shift, x, y)
              .value();
        });
      }
    }
  }
}

TEST(FrameWarp, GivesEachPatchTheCellOfItsFirstPixel) {
  constexpr int kGrid = 3, kWidth = 102, kHeight = 86, kLeft = -20, kTop = 32, kCell = 32;
  Random random;
  for (const int type : {kAffineWarp, kHomographyWarp}) {
    for (const bool weighed : {false, true}) {
      // Over the four runs this pairs each warp type, and each of the plain and weighed calls,
      // with both formats.
      const uint32_t format = kFormats[weighed == (type == kAffineWarp)];
      TestImage source = noise_image(110, 100, format, random), warped(kWidth, kHeight, format, 1);
      TestImage weights(kWidth, kHeight, VELMORA_FORMAT_GREY, 5);
      std::vector<Model> models;
      std::vector<float> cells;
      for (int i = 0; i < kGrid * kGrid; ++i) {
        models.push_back(shaken(1, random));
        cells.insert(cells.end(), &models[i][0], models[i].data() + model_size(type));
      }
      // 94 / 3 is about 31.3, yet the expected cells are 32 pixels wide.
      const int full = kGrid * kCell - 2;
      ASSERT_EQ(weighed
                    ? img_affine_homo_flow_warp_posit_opt(source.get(), warped.get(), weights.get(),
                                                          kGrid, cells.data(), 1, 0, kLeft, kTop,
                                                          full, full, type)
                    : img_affine_homo_flow_warp_opt(source.get(), warped.get(), kGrid, cells.data(),
                                                    1, 0, kLeft, kTop, full, full, type, 1),
                kOk);
      // The call leaves the halved chroma offset in the caller's array, so cells no longer holds
      // the luma models. The expectations read models, which the call never sees.
      EXPECT_EQ(cells[(kGrid * kGrid - 1) * model_size(type) + 5], models.back()[5] / 2);

      const auto warp_at = [&](const Channel& channel, int plane, int x, int y) {
        const int shift = plane > 0;
        const auto cell = [&](int position, int offset) {
          // Pixel 52 alone would fall in cell (52 - 20) / 32 = 1, but its patch starts at 48 and
          // (48 - 20) / 32 is 0. Downwards, y = 80 gives (80 + 32) / 32 = 3, which is clamped to
          // 2.
          return std::clamp((((position & ~15) << shift) + offset) / kCell, 0, kGrid - 1);
        };
        return PixelWarp(channel, for_plane(models[cell(y, kTop) * kGrid + cell(x, kLeft)], plane),
                         1, {type, kFrozenDivisor, !weighed}, kWidth >> shift, kHeight >> shift, x,
                         y);
      };
      expect_samples(warped, source, [&](auto... where) { return warp_at(where...).value(); });
      if (!weighed) continue;
      EXPECT_TRUE(follows(weights.luma(), [&](int x, int y) {
        return warp_at({source.luma(), 1, 0}, 0, x, y).weight();
      }));
      EXPECT_TRUE(weights.padding_intact());
    }
  }
}

// The source is dark inside a bright surround, which any step outside it would bring in.
TEST(FrameWarp, StaysInsideItsSourceWhateverTheModel) {
  constexpr float kInfinity = std::numeric_limits<float>::infinity();
  const float wild[] = {0, -1, -0.4f, 0.1f, -0.06f, 0.03f, 40, 1e5, -1e9, 1e30, kInfinity, NAN};
  Random random;
  for (int round = 0; round < 1500; ++round) {
    const uint32_t format = kFormats[round % 2];
    // A side of 2 shrinks the chroma to a single pixel, where any second tap would lie outside.
    const int side = round % 7 == 0 ? 2 : 48;
    TestImage surround(side + 32, side + 32, format), warped(36, 34, format), weights(36, 34);
    Image source = view_of(*surround, {16, 16, 16 + side, 16 + side});
    // source is a view into surround, so its zeros have to be written after the bright fill.
    for (const Plane<uint8_t>& plane : Planes(*surround)) fill_plane(plane, 255);
    for (const Plane<uint8_t>& plane : Planes(source)) fill_plane(plane, 0);
    // Starting from 0 lets pixels that a warp leaves unwritten pass as dark.
    for (const Plane<uint8_t>& plane : Planes(*warped)) fill_plane(plane, 0);

    Model m{1, 0, float(random.uniform(0, 44)), 0, 1, float(random.uniform(0, 44)), 0, 0, 1};
    for (int i = 0; i <= round % 3; ++i) m[random.between(0, 8)] = wild[random.between(0, 11)];
    const int type = random.between(1, 2), coarse = random.between(0, 1);
    // The return value goes unchecked, as refusing a wild model is as acceptable as warping it.
    img_affine_homo_warp_opt(&source, warped.get(), m.data(), type, coarse, random.between(1, 2));
    const auto dark = [&] {
      return std::ranges::all_of(Planes(*warped), [](Plane<uint8_t> plane) {
        return bool(follows(plane, [](int, int) { return 0; }));
      });
    };
    ASSERT_TRUE(dark()) << round;
    img_resize_posit_opt(&source, warped.get(), weights.get(), m.data());
    ASSERT_TRUE(dark()) << round;
    // Runs last because the flow warp can change the offsets in m, and a later call would then see
    // another model.
    img_affine_homo_flow_warp_posit_opt(&source, warped.get(), weights.get(), 1, m.data(), 1, 1, 0,
                                        0, 0, 0, type);
    ASSERT_TRUE(dark()) << round;
  }
}

TEST(FrameWarp, RefusesAnUnknownMethodAndLeavesOtherFormatsChromaAlone) {
  Random random;
  // The source is two pixels larger on purpose: at scale 1 a pixel that maps to the last column or
  // row stays unwritten, and here index 17 stays below 19.
  TestImage source = noise_image(20, 20, VELMORA_FORMAT_NV16, random);
  TestImage warped(18, 18, VELMORA_FORMAT_NV16);
  Model m{1, 0, 0, 0, 1, 0, 0, 0, 1};
  EXPECT_EQ(img_affine_homo_warp_opt(source.get(), warped.get(), m.data(), 3, 0, 2), 2);
  EXPECT_EQ(img_affine_homo_warp_opt(source.get(), warped.get(), m.data(), 2, 0, 0), 2);
  EXPECT_EQ(img_affine_homo_warp_opt(source.get(), warped.get(), m.data(), 1, 0, 0), kOk);
  EXPECT_TRUE(same_pixels(warped.luma(), source.luma().crop({0, 0, 18, 18})));
  EXPECT_TRUE(follows(warped.plane(1), [](int, int) { return kUnwritten; }));
  EXPECT_EQ(Image_Warp(1.011f, kAffineWarp, 1, 2).set_coarse_warp(), -1);
  // 1.01f is stored slightly below 1.01, so its distance from 1 is still under 0.01.
  EXPECT_EQ(Image_Warp(1.01f, kAffineWarp, 1, 2).set_coarse_warp(), 0);
}

TEST(Resize, FollowsItsFormulaOutToTheSourcesEdges) {
  Random random;
  for (const float step : {0.02f, 0.26f, 0.5f, 1.f, 1.37f, 2.f, 2.2f, 5.f}) {
    for (const uint32_t format : kFormats) {
      SCOPED_TRACE(step);
      TestImage source = noise_image(44 * step + 2, 30 * step + 2, format, random);
      TestImage resized(70, 52, format, 2), weighed(70, 52, format), weights(70, 52, 0x701, 3);
      // The 9s fill entries that a resize must ignore. The negative offsets start outside the
      // source and the output usually runs past its far side, so both ends of the clamp are used.
      Model model{step, 9, -3.3f * step, 9, step * 0.9f, -5.1f * step};
      ASSERT_EQ(img_resize_opt(source.get(), resized.get(), model.data()), kOk);
      ASSERT_EQ(img_resize_posit_opt(source.get(), weighed.get(), weights.get(), model.data()),
                kOk);

      const auto position = [&](const Channel& channel, int plane, int x, int y) {
        // Repeated addition lets float rounding build up step by step, where x * m[0] could end in
        // different bits. The clamp comes only after the sum.
        Model m = for_plane(model, plane);
        while (x-- > 0) m[2] += m[0];
        while (y-- > 0) m[5] += m[4];
        return ivx::Point2f(std::clamp<float>(m[2], 0, channel.width() - 1),
                            std::clamp<float>(m[5], 0, channel.plane.height - 1));
      };
      expect_samples(resized, source, [&](const Channel& channel, int plane, int x, int y) {
        const ivx::Point2f p = position(channel, plane, x, y);
        return channel.sample(p.x, p.y);
      });
      EXPECT_TRUE(same_pixels(*weighed, *resized));
      EXPECT_TRUE(follows(weights.luma(), [&](int x, int y) {
        const ivx::Point2f p = position({source.luma(), 1, 0}, 0, x, y);
        return (closeness(p.x) * closeness(p.y) + 64) >> 7;
      }));
    }
  }
}

TEST(Resize, TablesAreRebuiltInPlaceAndLeaveNothingAfterAFailure) {
  const TestMemory memory(1200);
  _tag_OPT_BLPARAM tables{};
  ASSERT_EQ(img_resize_init_bl(memory.get(), 4, 2, 3, 9, 1.25f, 1, -0.5f, 0, 1, &tables), kOk);
  // Fraction in the high half, index in the low. The positions are -0.5, 0.75, 2 and 3.25: the
  // first is clamped to 0 and the second is 96 / 128 past pixel 0. The last two end on pixel 2,
  // stored as index 1 with the full 128 so that the second tap stays in range.
  EXPECT_EQ(std::vector(tables.xTable, tables.xTable + 4),
            (std::vector<uint32_t>{0, 96 << 16, 128 << 16 | 1, 128 << 16 | 1}));
  EXPECT_EQ(tables.firstTail, 2);
  // At 400 columns the x table alone takes 1600 of the 1200 bytes, while at 40 it takes 160 and
  // the shortage arises elsewhere. Each failure must also clear the pointers left by the earlier
  // success.
  for (const int width : {40, 100, 400}) {
    EXPECT_EQ(img_resize_init_bl(memory.get(), width, 200, 9, 9, 1, 1, 0, 0, 1, &tables),
              kOutOfMemory);
    EXPECT_FALSE(tables.xTable || tables.yTable || tables.lineBuf);
  }
  // The largest index stored is the source width less 2, and 65538 - 2 = 65536 no longer fits the
  // low 16 bits of an entry.
  EXPECT_EQ(img_resize_init_bl(nullptr, 4, 4, 65538, 2, 1, 1, 0, 0, 1, &tables), kUnsupported);
}

}  // namespace
}  // namespace velmora::test
