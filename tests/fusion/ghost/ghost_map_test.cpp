/*
 * Checks that CalcGhostMap marks where frames disagree with the reference, with bit j of a map
 * word standing for frame j. Burst renders shaken frames, can paint an object into one of them,
 * and runs the map over them. One test compares the result with ghost_map_formula, which rebuilds
 * the map from Samples, blur and bilinear; others watch memory, threads, polling, formats and
 * sizes, and one calls ghost_detect_frame directly. add_object places its object through the
 * frame's current model, so that model has to be settled before the call.
 */
#include "fusion/ghost/ghost_map.h"

#include <cmath>

#include "context/context.h"
#include "fusion/ghost/frame_mask.h"
#include "platform/progress.h"
#include "platform/result.h"
#include "support/failing_heap.h"
#include "support/failing_threads.h"
#include "support/host.h"
#include "support/images.h"
#include "support/scene.h"

namespace velmora::test {
namespace {

constexpr int kPlenty = 1 << 20;

using Words = TestPlane<uint16_t>;

// Shaken, noisy frames, each with its own pitches, and their map.
struct Burst {
  Burst(int width, int height, int count, int reference_frame,
        uint32_t format = VELMORA_FORMAT_NV12)
      : reference(reference_frame), words(width, height, 2) {
    Random random;
    for (int i = 0; i < count; ++i) {
      const int step = i - reference;
      // Frame i moves in proportion to its distance from the reference, whose own step is 0. A
      // model takes a position in the reference to its place in that frame, so the scene is
      // rendered through the inverse.
      const auto motion =
          Homography::shake(1.3 * step, -0.9 * step, 0.2 * step, {width / 2., height / 2.});
      TestImage& frame = frames.emplace_back(width, height, format, 3 * i);
      render_scene(*frame, motion.inverse());
      add_noise(*frame, 5, random);
      models.push_back(motion.to_floats());
    }
  }

  // Puts an object into one frame, at a place of the reference: in luma, or in the last chroma.
  void add_object(int frame, const Rect& place, bool in_luma) {
    const auto motion = Homography::from_floats(models[frame].data());
    const Position corner = motion({1. * place.left, 1. * place.top});
    const int left = std::lround(corner.x), top = std::lround(corner.y);
    const Planes planes(
        view_of(*frames[frame], {left, top, left + width_of(place), top + height_of(place)}));
    const int index = in_luma ? 0 : planes.count() - 1, channels = planes.channels(index);
    const Plane<uint8_t> plane = planes[index];
    paint(plane, [&](int x, int y) {
      const int old = plane.row(y)[x];
      // The last of the interleaved channels is the one painted: in NV12 chroma the odd bytes
      // become 0 and the even ones keep their value, while a plane of one channel is painted
      // whole.
      return x % channels < channels - 1 ? old : in_luma ? 255 : 0;
    });
  }

  int run(Context* context, std::optional<Rect> crop = {}, Progress* progress = nullptr) {
    std::vector<Image*> images;
    std::vector<float*> matrices;
    for (TestImage& frame : frames) images.push_back(frame.get());
    for (auto& model : models) matrices.push_back(model.data());
    // Bits of an earlier run must not survive, since tests expect 0 outside the crop.
    fill_plane(words.plane(), 0);
    Image map = grey_image(
        {reinterpret_cast<uint8_t*>(words.data()), words.width(), words.height(), words.pitch()});
    Image* maps[] = {has_map ? &map : nullptr};
    // crop_active is kept in step with the crop pointer. A cancelled run leaves the other flag
    // set, so it is cleared before the context is used again.
    context->crop_active = crop.has_value();
    context->cancelled = false;
    return CalcGhostMap(context, images.data(), images.size(), reference, matrices.data(), 16, maps,
                        crop ? &*crop : nullptr, progress);
  }

  int reference;
  bool has_map = true;
  std::vector<TestImage> frames;
  std::vector<std::array<float, 9>> models;
  Words words;
};

// A negative margin shrinks the rectangle: -12 turns 0 to 400 into 12 to 388.
bool within(const Rect& rect, int margin, int x, int y) {
  return x >= rect.left - margin && x < rect.right + margin && y >= rect.top - margin &&
         y < rect.bottom + margin;
}

TEST(GhostMap, AnObjectInOneFrameSetsThatFramesBitAlone) {
  struct Case {
    std::optional<Rect> crop;
    bool big_zoom;
  };
  // All crops but the first are small enough for big-zoom mode. It serves those near the centre.
  const Case cases[] = {{{}, false},
                        {Rect{101, 41, 300, 200}, false},
                        {Rect{157, 117, 243, 182}, true},
                        {Rect{132, 108, 222, 176}, true},
                        {Rect{178, 128, 268, 192}, true},
                        {Rect{131, 108, 222, 176}, false},
                        {Rect{178, 128, 268, 193}, false},
                        {Rect{0, 0, 90, 70}, false},
                        {Rect{310, 0, 400, 70}, false},
                        {Rect{0, 230, 90, 300}, false},
                        {Rect{310, 230, 400, 300}, false}};
  for (const uint32_t format : {VELMORA_FORMAT_I420, VELMORA_FORMAT_NV12}) {
    const Burst still(400, 300, 4, 1, format);
    // Two pairs of crops differ by one pixel: a left edge of 131 instead of 132, or a bottom of
    // 193 instead of 192, takes the crop out of big-zoom mode.
    for (const Case& c : cases) {
      const Rect area = c.crop.value_or(Rect{0, 0, 400, 300});
      SCOPED_TRACE(::testing::Message() << format << " at " << area.left << ", " << area.top);
      const int x = (area.left + area.right) / 2, y = (area.top + area.bottom) / 2;
      const Rect bright{x - 30, y - 20, x - 10, y}, coloured{x + 10, y, x + 30, y + 20};
      Burst burst = still;
      burst.add_object(0, bright, true);
      burst.add_object(3, coloured, false);
      const TestHandle handle(kPlenty);
      ASSERT_EQ(burst.run(handle.get(), c.crop), kOk);
      EXPECT_EQ(handle->big_zoom, c.big_zoom);
      EXPECT_TRUE(burst.words.padding_intact());

      // Next to an object, and where some frame does not see the scene, its bit may be set.
      EXPECT_TRUE(follows(burst.words.plane(), [&](int column, int row) {
        const int found = burst.words.at(column, row);
        if (!within(area, 0, column, row)) return 0;
        // Returning found with a mask accepts the masked bits either way and refuses the rest.
        // 0b1101 leaves out bit 1, the reference's own.
        if (!within({0, 0, 400, 300}, -12, column, row)) return found & 0b1101;
        if (within(bright, 10, column, row)) return within(bright, 0, column, row) ? 1 : found & 1;
        if (within(coloured, 10, column, row))
          return within(coloured, 0, column, row) ? 8 : found & 8;
        return 0;
      }));
    }
  }
}

TEST(GhostMap, WildModelsGiveTheSameMapWhateverTheMemoryHeld) {
  Burst burst(320, 240, 7, 0);
  burst.models[1] = Homography::shift(900, 0).to_floats();
  burst.models[2] = Homography::shift(-400, -400).to_floats();
  // The six numbers are the matrix's two upper rows and the rest stay 0. This one is a half turn,
  // x to 320 - x; the next holds NaN and infinities; the last swaps x and y.
  burst.models[3] = {-1, 0, 320, 0, -1, 240};
  burst.models[4] = {NAN, 1e30f, 0, INFINITY, 1, -1e30f};
  burst.models[5] = {0, 1, 0, 1, 0, 0};
  burst.add_object(6, {150, 110, 170, 130}, true);
  for (const Rect& crop : {Rect{20, 30, 200, 170}, Rect{130, 100, 190, 140}}) {
    ASSERT_EQ(burst.run(TestHandle(kPlenty, 0).get(), crop), kOk);
    const Words first = burst.words;
    const FailingThreads failing;
    ASSERT_EQ(burst.run(TestHandle(kPlenty, 0x80).get(), crop), kOk);
    EXPECT_TRUE(same_pixels(burst.words.plane(), first.plane()));
    // (160, 120) lies in both crops and is the object's centre. Frame 6 kept its ordinary model,
    // so its bit there shows that the two equal maps are not simply empty.
    EXPECT_TRUE(first.at(160, 120) & (1 << 6));
  }
}

TEST(GhostMap, StartsItsWorkersAndPollsForEachFrame) {
  struct Case {
    int count, reference, workers, polls;
  };
  for (const Case& c :
       {Case{1, 0, 0, 2}, {2, 1, 1, 3}, {5, 0, 4, 7}, {6, 5, 3, 7}, {12, 4, 4, 13}}) {
    Burst burst(32, 24, c.count, c.reference);
    const TestHandle handle(kPlenty);
    const FailingThreads threads(INT_MAX);
    Poller poller;
    EXPECT_EQ(burst.run(handle.get(), {}, poller.get()), kOk);
    EXPECT_EQ(poller.polls(), c.polls);
    EXPECT_EQ(threads.attempts(), c.workers + 4);
    EXPECT_FALSE(handle->cancelled);

    // A poller that stops at poll number 0, 1 and so on covers the polls of a full run, and the
    // same handle serves for them because run clears its flag.
    for (int poll = 0; poll < c.polls; ++poll) {
      Poller once(poll, poll);
      EXPECT_EQ(burst.run(handle.get(), {}, once.get()), kCancelled);
      EXPECT_TRUE(handle->cancelled);
    }
  }
}

TEST(GhostMap, FailsCleanlyOrFinishesInAnyAmountOfMemory) {
  Burst burst(64, 48, 3, 1, VELMORA_FORMAT_I420);
  burst.add_object(2, {20, 20, 30, 30}, true);
  Context context;
  ASSERT_EQ(burst.run(&context), kOk);
  const Words expected = burst.words;

  int result = kOutOfMemory;
  // Grows the memory by 48 bytes at a time. A result other than kOutOfMemory ends the loop, so a
  // failure of another kind at some size shows up in the check after it.
  for (int size = 2048; result == kOutOfMemory && size < kPlenty; size += 48) {
    const TestMemory memory(size);
    context.memory = memory.get();
    result = burst.run(&context);
  }
  EXPECT_EQ(result, kOk);
  EXPECT_TRUE(same_pixels(burst.words.plane(), expected.plane()));

  // Neither of the two managers would do alone.
  const TestMemory main(5000), secondary(5000);
  context.memory = main.get();
  EXPECT_EQ(burst.run(&context), kOutOfMemory);
  context.secondary_memory = secondary.get();
  EXPECT_EQ(burst.run(&context), kOk);
}

// Samples of a plane, or of one channel of interleaved chroma, that may leave 8 bits.
struct Samples {
  Samples(int w, int h) : width(w), height(h), values(w * h) {}
  Samples(Plane<uint8_t> plane, int channel, int channels)
      : Samples(plane.width / channels, plane.height) {
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) at(x, y) = plane.row(y)[x * channels + channel];
    }
  }
  int& at(int x, int y) { return values[y * width + x]; }
  int width, height;
  std::vector<int> values;
};

// The 3 x 3 Gaussian of a region as a plane of its own, which mirrors at its edges. In place, the
// row above has been blurred already, and so has the last row's lower neighbour.
void blur(const Samples& source, Samples& target, const Rect& r, bool in_place) {
  // source and target may be one object, so the unblurred rows are read from a copy. They must
  // have equal widths, and the region at least two rows and two columns, or the mirrored neighbour
  // at index 1 or length - 2 lies outside it.
  const Samples original = source;
  const int n = height_of(r), m = width_of(r);
  for (int i = 0; i < n; ++i) {
    const auto row = [&](int k, bool blurred) {
      return [&, k, blurred](int x) {
        return (blurred ? target : original).values[(r.top + k) * source.width + r.left + x];
      };
    };
    // The first row mirrors to row 1, which is not yet blurred even in place; the last mirrors to
    // row n - 2, which is.
    const auto above = i == 0 ? row(1, false) : row(i - 1, in_place);
    const auto below = i == n - 1 ? row(n - 2, in_place) : row(i + 1, false);
    const auto centre = row(i, false);
    std::vector<int> sums(m);
    for (int x = 0; x < m; ++x) sums[x] = above(x) + 2 * centre(x) + below(x);
    for (int x = 0; x < m; ++x) {
      const int left = sums[x == 0 ? 1 : x - 1], right = sums[x == m - 1 ? m - 2 : x + 1];
      // The weights add up to 16 and the 8 rounds. Out of place, a lone 16 becomes 4 at its own
      // position, 2 beside it and 1 diagonally.
      target.at(r.left + x, r.top + i) = (left + 2 * sums[x] + right + 8) >> 4;
    }
  }
}

// The half is added in double. Past 2^23 a float cannot hold it: 13107201 + 0.5f rounds to
// 13107202, whereas the double sum is cut back to 13107201. Negative values are cut towards zero,
// so -1 gives -65535.
int to_fixed(float v) { return static_cast<int>(double{v * 65536.0f} + 0.5); }
int whole_part(int v) { return v > 0 ? v >> 16 : -1; }  // 0 counts as outside

// Bilinear at a 16.16 position inside the samples, clamped at the last column and row.
int bilinear(Samples& s, int x, int y) {
  // Requires x and y above 0, since whole_part would otherwise give index -1.
  const int ix = whole_part(x), iy = whole_part(y);
  const int fx = std::min(x, (s.width - 1) << 16) - (ix << 16);
  const int fy = std::min(y, (s.height - 1) << 16) - (iy << 16);
  const int x1 = std::min(ix + 1, s.width - 1), y1 = std::min(iy + 1, s.height - 1);
  const int top = ((65536 - fx) * s.at(ix, iy) + fx * s.at(x1, iy)) >> 16;
  const int bottom = ((65536 - fx) * s.at(ix, y1) + fx * s.at(x1, y1)) >> 16;
  return ((65536 - fy) * top + fy * bottom) >> 16;
}

// The ghost map of a crop in normal mode, step by step, for NV12 frames.
Words ghost_map_formula(const Burst& burst, const Rect& c, int threshold) {
  const Image& reference = *burst.frames[burst.reference];
  const int w = reference.width, h = reference.height, w2 = w / 2, h2 = h / 2;
  const auto clip = [&](Rect r, int width, int height) {
    return Rect{std::max(r.left, 0), std::max(r.top, 0), std::min(r.right, width),
                std::min(r.bottom, height)};
  };
  // step must be a power of two, because & -step rounds down to a multiple of it, below zero as
  // well. Crop {100, 80, 220, 160} with margin 64 and step 4 becomes {36, 16, 284, 224} in a frame
  // of 320 x 240.
  const auto around = [&](const Rect& r, int margin, int step, int width, int height) {
    return clip({(r.left - margin) & -step, (r.top - margin) & -step,
                 (r.right + margin + step - 1) & -step, (r.bottom + margin + step - 1) & -step},
                width, height);
  };
  const auto reduce = [&](const Image& frame, const Rect& crop, Samples& half) {
    // Outside this region half keeps its zeros. The luma is indexed with the reference's width, so
    // the frames must share its size.
    const Rect r = around(crop, 64, 4, w, h);
    const Samples luma(luma_of(frame), 0, 1);
    for (int y = r.top / 2; y < r.bottom / 2; ++y) {
      for (int x = r.left / 2; x < r.right / 2; ++x) {
        half.at(x, y) =
            (luma.values[2 * y * w + 2 * x] + luma.values[2 * y * w + 2 * x + 1] +
             luma.values[(2 * y + 1) * w + 2 * x] + luma.values[(2 * y + 1) * w + 2 * x + 1] + 2) >>
            2;
      }
    }
  };

  Samples image(w2, h2);
  reduce(reference, c, image);
  // For crop {100, 80, 220, 160} this is {48, 38, 112, 82}, and the blur runs over {16, 6, 144,
  // 114}. In place a row depends on the one above, so the region's first row affects the result
  // and has to be the exact one.
  const Rect half{((c.left >> 1) - 2) & ~1, ((c.top >> 1) - 2) & ~1,
                  (((c.right + 1) >> 1) + 3) & ~1, (((c.bottom + 1) >> 1) + 3) & ~1};
  blur(image, image, around(half, 32, 2, w2, h2), true);
  std::array<Samples, 2> reference_chroma{Samples(w2, h2), Samples(w2, h2)};
  for (const int k : {0, 1}) {
    const Samples plane(Planes(reference)[1], k, 2);
    blur(plane, reference_chroma[k], {0, 0, w2, h2}, false);
  }

  std::vector<Samples> masks;
  for (int j = 0; j < std::ssize(burst.frames); ++j) {
    Samples& mask = masks.emplace_back(w2, h2);
    if (j == burst.reference) continue;
    const Image& frame = *burst.frames[j];
    const float* m = burst.models[j].data();
    const auto X = [&](float x, float y) { return m[0] * x + m[1] * y + m[2]; };
    const auto Y = [&](float x, float y) { return m[3] * x + m[4] * y + m[5]; };
    const float l = c.left & ~3, t = c.top & ~3, r = c.right & ~3, b = c.bottom & ~3;
    const auto trunc = [](float v) { return static_cast<int>(v); };
    // Bounds the crop's image in the frame from two corners per side, which is enough while m[0]
    // and m[4] are positive: the left side then comes from one of the left corners. The result is
    // widened to multiples of 4.
    const Rect fc{std::max(std::min(trunc(X(l, t)), trunc(X(l, b))), 0) & ~3,
                  std::max(std::min(trunc(Y(l, t)), trunc(Y(r, t))), 0) & ~3,
                  (std::min(std::max(trunc(X(r, t) + 1), trunc(X(r, b) + 1)), w) + 3) & ~3,
                  (std::min(std::max(trunc(Y(l, b) + 1), trunc(Y(r, b) + 1)), h) + 3) & ~3};
    // Halving both the reference's and the frame's coordinates halves the shift and leaves the
    // other four factors as they are.
    const float a = m[0], bb = m[1], cc = m[2] / 2, d = m[3], e = m[4], f = m[5] / 2;

    // Luma: reduced, warped into the mask and compared.
    Samples scratch(w2, h2);
    reduce(frame, fc, scratch);
    const Rect hc{c.left >> 1, c.top >> 1, (c.right + 1) >> 1, (c.bottom + 1) >> 1};
    const Rect warped = around(hc, 32, 2, w2, h2);
    for (int y = warped.top; y < warped.bottom; ++y) {
      // The position advances in whole 16.16 steps, so the rounding error of to_fixed(a) builds up
      // along the row; working it out afresh per pixel could give other values.
      int px = to_fixed(cc) + warped.left * to_fixed(a) + y * to_fixed(bb);
      int py = to_fixed(f) + warped.left * to_fixed(d) + y * to_fixed(e);
      for (int x = warped.left; x < warped.right; ++x, px += to_fixed(a), py += to_fixed(d)) {
        const int ix = whole_part(px), iy = whole_part(py);
        // Outside, the nearest sample is taken without interpolation. A position of exactly 0
        // counts as that, so x = 0 drops the fraction of y too.
        mask.at(x, y) = ix >= 0 && ix < w2 && iy >= 0 && iy < h2
                            ? bilinear(scratch, px, py)
                            : scratch.at(std::clamp(ix, 0, w2 - 1), std::clamp(iy, 0, h2 - 1));
      }
    }
    // For crop {100, 80, 220, 160} this is {34, 24, 126, 96}, inside the warped {18, 8, 142, 112}.
    // The ring between them keeps warped luma instead of 0 or 255, but the map reads 16 samples
    // further in.
    const Rect compared = around(hc, 16, 2, w2, h2);
    blur(mask, mask, compared, true);
    for (int y = compared.top; y < compared.bottom; ++y) {
      for (int x = compared.left; x < compared.right; ++x) {
        mask.at(x, y) = std::abs(mask.at(x, y) - image.at(x, y)) > threshold ? 255 : 0;
      }
    }

    // Chroma: blurred around the frame's crop, then sampled through the half model.
    const Rect qc{(fc.left >> 2) * 2, (fc.top >> 2) * 2, ((fc.right + 3) >> 2) * 2,
                  ((fc.bottom + 3) >> 2) * 2};
    std::array<Samples, 2> chroma{Samples(w2, h2), Samples(w2, h2)};
    for (const int k : {0, 1}) {
      blur(Samples(Planes(frame)[1], k, 2), chroma[k],
           clip({qc.left - 32, qc.top - 32, qc.right + 32, qc.bottom + 32}, w2, h2), false);
    }
    const Rect cc_rect{(c.left >> 2) * 2, (c.top >> 2) * 2, ((c.right + 3) >> 2) * 2,
                       ((c.bottom + 3) >> 2) * 2};
    const Rect checked = clip(
        {cc_rect.left - 16, cc_rect.top - 16, cc_rect.right + 16, cc_rect.bottom + 16}, w2, h2);
    for (int y = checked.top; y < checked.bottom; ++y) {
      const float x0 = checked.left;
      // Unlike in luma, the row's start is computed in float and converted once, so the two can
      // differ in the last bits.
      int px = static_cast<int>((cc + a * x0 + bb * y) * 65536 + 0.5f);
      int py = static_cast<int>((f + d * x0 + e * y) * 65536 + 0.5f);
      for (int x = checked.left; x < checked.right; ++x) {
        // A sample that luma has marked needs no chroma check, but its position still has to
        // advance below.
        if (mask.at(x, y) != 255) {
          const int ix = whole_part(px), iy = whole_part(py);
          // The last column and row count as outside here, unlike in luma, where bilinear clamps
          // its neighbours.
          const bool inside = ix >= 0 && ix < w2 - 1 && iy >= 0 && iy < h2 - 1;
          for (const int k : {0, 1}) {
            const int value = inside ? bilinear(chroma[k], px, py)
                                     : chroma[k].at(std::clamp(px, 0, (w2 - 1) << 16) >> 16,
                                                    std::clamp(py, 0, (h2 - 1) << 16) >> 16);
            if (std::abs(value - reference_chroma[k].at(x, y)) > threshold) {
              mask.at(x, y) = 255;
              break;
            }
          }
        }
        px += static_cast<int>(a * 65536 + 0.5f);
        py += static_cast<int>(d * 65536 + 0.5f);
      }
    }
    const Rect spread{(c.left >> 2) << 1, (c.top >> 2) << 1, ((c.right + 3) >> 2) << 1,
                      ((c.bottom + 3) >> 2) << 1};
    // Spreads the marks. A lone 255 in an empty mask leaves 70 at its place, 32 above, 13 below
    // and 3 two rows below; the map takes values above 1, so marks reach further down than up.
    blur(mask, mask, around(spread, 32, 2, w2, h2), true);
  }

  // Samples at even offsets from the crop's corner, ORed into the pixels between them.
  Words map(w, h, 2);
  fill_plane(map.plane(), 0);
  // With first 100 and end 220, 101 gives 100 and 102, whereas 219 has no even offset after it and
  // gives 218.
  const auto nearest = [](int at, int first, int end) {
    if ((at - first) % 2 == 0) return std::vector{at};
    return at == end - 1 ? std::vector{at - 1} : std::vector{at - 1, at + 1};
  };
  for (int y = c.top; y < c.bottom; ++y) {
    for (int x = c.left; x < c.right; ++x) {
      for (const int sy : nearest(y, c.top, c.bottom)) {
        for (const int sx : nearest(x, c.left, c.right)) {
          for (int j = 0; j < std::ssize(masks); ++j) {
            if (j != burst.reference && masks[j].at((c.left >> 1) + (sx - c.left) / 2, sy >> 1) > 1)
              map.at(x, y) |= 1 << j;
          }
        }
      }
    }
  }
  return map;
}

TEST(GhostMap, FollowsItsStepsOnACrop) {
  Burst burst(320, 240, 3, 1);
  burst.add_object(0, {130, 100, 150, 120}, true);
  burst.add_object(2, {170, 120, 190, 140}, false);
  const Rect crop{100, 80, 220, 160};
  const TestHandle handle(kPlenty);
  ASSERT_EQ(burst.run(handle.get(), crop), kOk);
  ASSERT_FALSE(handle->big_zoom);
  const Words expected = ghost_map_formula(burst, crop, 16);
  EXPECT_TRUE(same_pixels(burst.words.plane(), expected.plane()));
  EXPECT_TRUE(expected.at(140, 110) & 1);
  EXPECT_TRUE(expected.at(180, 130) & 4);
}

// At full resolution the noise is stronger, so luma must differ by twice the threshold; the
// chroma check reaches 16 chroma samples beyond the crop.
TEST(FrameMask, UnderABigZoomDoublesTheLumaThresholdAndChecksChromaAroundTheCrop) {
  constexpr int kWidth = 400, kHeight = 300, kHalfWidth = kWidth / 2, kHalfHeight = kHeight / 2;
  constexpr int kWindowX = 100, kWindowY = 74;  // where the masks' window starts
  constexpr uint8_t kThreshold = 16;
  TestImage frame(kWidth, kHeight);
  fill_plane(frame.luma(), 60);
  fill_plane(frame.plane(1), 128);
  struct Object {
    Rect place;  // in the frame, in luma or in chroma samples
    int value;
    bool ghost;
  };
  // With the threshold doubled to 32, a difference of 24 passes unmarked and one of 40 is a ghost.
  constexpr Object kLuma[] = {{{170, 130, 190, 150}, 60 + 3 * kThreshold / 2, false},
                              {{210, 130, 230, 150}, 60 + 5 * kThreshold / 2, true}};
  // 8 to 14 chroma samples left of the crop's chroma, and 10 to 13 above it.
  constexpr Object kChroma[] = {{{66, 70, 72, 76}, 200, true}, {{96, 47, 102, 50}, 200, true}};
  for (const Object& object : kLuma) fill_plane(frame.luma().crop(object.place), object.value);
  for (const Object& object : kChroma) {
    const Rect& p = object.place;
    fill_plane(frame.plane(1).crop({2 * p.left, p.top, 2 * p.right, p.bottom}), object.value);
  }

  // The reference: flat, blurred, its luma in the window.
  TestPlane<uint8_t> image(kHalfWidth, kHalfHeight), chroma(kWidth, kHalfHeight);
  fill_plane(image.plane(), 60);
  fill_plane(chroma.plane(), 128);
  // Copies the frame's description; the second pitch must describe the separate chroma plane
  // handed over next to it.
  Image reference = *frame;
  reference.pitch[1] = chroma.pitch();
  uint8_t* reference_chroma[] = {chroma.data(), chroma.data()};

  std::vector<uint8_t> scratch_bytes(2 * kHalfWidth * kHalfHeight);
  ivx::Mat scratch(kHalfHeight, kHalfWidth, CV_8UC1, scratch_bytes.data());
  TestPlane<uint8_t> mask(kHalfWidth, kHalfHeight);
  fill_plane(mask.plane(), 0);
  uint8_t* mask_data = mask.data();
  const int mask_pitch = mask.pitch();
  // With the identity, frame and reference positions coincide, so differences come from the
  // painted objects alone.
  const std::array<float, 9> identity{1, 0, 0, 0, 1, 0, 0, 0, 1};
  const Rect crop{160, 120, 240, 180};
  ASSERT_EQ(
      ghost_detect_frame(nullptr, frame.get(), &reference, identity.data(), scratch, image.data(),
                         reference_chroma, kThreshold, &mask_data, &mask_pitch, &crop, 1, 1),
      kOk);

  for (const Object& object : kLuma) {
    const Rect& p = object.place;
    EXPECT_EQ(mask.at((p.left + p.right) / 2 - kWindowX, (p.top + p.bottom) / 2 - kWindowY),
              object.ghost ? 255 : 0);
  }
  for (const Object& object : kChroma) {
    const Rect& p = object.place;
    // The sum of the edges is twice the centre, which takes a chroma position to full resolution:
    // 66 + 72 - 100 = 38.
    EXPECT_EQ(mask.at(p.left + p.right - kWindowX, p.top + p.bottom - kWindowY), 255);
  }
}

// Frame 0 gives the burst's format, which is refused only when the workers are prepared.
TEST(GhostMap, JudgesTheFormatByFrameZeroAfterTheFirstPoll) {
  struct Case {
    int count, reference;
    uint32_t first, others;
    int result;
  };
  constexpr uint32_t kGrey = VELMORA_FORMAT_GREY, kNv12 = VELMORA_FORMAT_NV12;
  for (const auto& [count, reference, first, others, result] :
       {Case{3, 1, kGrey, kNv12, kOutOfMemory},
        {2, 0, kGrey, kGrey, kOutOfMemory},
        {3, 2, VELMORA_FORMAT_YUYV, kNv12, kOutOfMemory},
        {1, 0, kGrey, kGrey, kOk},
        {3, 1, kNv12, kGrey, kInvalidArgument},
        {3, 0, kNv12, VELMORA_FORMAT_I420, kInvalidArgument},
        {3, 2, VELMORA_FORMAT_I420, VELMORA_FORMAT_I420, kOk}}) {
    SCOPED_TRACE(::testing::Message() << count << " frames, " << first << " then " << others);
    Burst burst(32, 24, count, reference, others);
    burst.frames[0]->format = first;
    const TestHandle handle(kPlenty);
    Poller poller;
    EXPECT_EQ(burst.run(handle.get(), {}, poller.get()), result);
    EXPECT_EQ(poller.polls() > 0, result != kInvalidArgument);
    // Cancelling at the first poll tells the two refusals apart: kInvalidArgument still wins
    // because it comes before polling, while kOutOfMemory gives way to kCancelled.
    Poller cancel(0, 0);
    EXPECT_EQ(burst.run(handle.get(), {}, cancel.get()),
              result == kInvalidArgument ? result : kCancelled);
    EXPECT_EQ(handle->cancelled, result != kInvalidArgument);
  }
}

TEST(GhostMap, AnswersOddRequests) {
  Context context;
  EXPECT_EQ(Burst(2, 2, 2, 0).run(&context), kInvalidArgument);
  EXPECT_EQ(Burst(40, 4, 2, 0).run(&context), kInvalidArgument);
  EXPECT_EQ(Burst(6, 6, 2, 2).run(&context), kInvalidArgument);
  EXPECT_EQ(Burst(6, 6, 2, 0, VELMORA_FORMAT_GREY).run(&context), kOutOfMemory);
  // A frame larger than the reference would not fit the masks.
  Burst mixed(32, 24, 3, 1);
  mixed.frames[2] = TestImage(34, 24, VELMORA_FORMAT_NV12);
  EXPECT_EQ(mixed.run(&context), kInvalidArgument);
  mixed.frames[2] = TestImage(32, 26, VELMORA_FORMAT_NV12);
  EXPECT_EQ(mixed.run(&context), kInvalidArgument);

  Burst smallest(6, 6, 2, 0);
  EXPECT_EQ(smallest.run(&context, Rect{5, 5, 6, 6}), kOk);
  smallest.has_map = false;
  EXPECT_EQ(smallest.run(&context), kOk);
  // has_map is still false here, so events are needed even without a map to write.
  const FailingHeap failing(HeapRequests::kEvents);
  EXPECT_EQ(smallest.run(&context), kEventFailed);
}

}  // namespace
}  // namespace velmora::test
