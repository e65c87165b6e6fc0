#include "kpr/features2d/fast.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <vector>

#include "Modules/features2d/src/pixels.h"
#include "platform/simd.h"

using namespace velmora;

namespace ivx {
namespace {

constexpr Site kSite{
    "void ivx::FastKeys::harris_detect(const ivx::Mat&, ivx::KeyPointList&, const ivx::Mat&) const",
    "src/Modules/features2d/src/fast", 1};

constexpr int kRadius = 3;
constexpr int kDiameter = 2 * kRadius + 1;
constexpr int kCirclePixels = 16;
constexpr double kStripes = 4;

using Bytes = hn::ScalableTag<uint8_t>;
using ByteVector = hn::Vec<Bytes>;
constexpr int kLanes = hn::MaxLanes(Bytes());

FastCircle circle_of(int step) {
  // The sine of each sixteenth of a turn; the cosine is a quarter turn ahead.
  constexpr int kSine[kCirclePixels] = {0, 1, 2, 3, 3, 3, 2, 1, 0, -1, -2, -3, -3, -3, -2, -1};
  FastCircle circle;
  for (size_t k = 0; k < circle.size(); ++k) {
    circle[k] = kSine[k % kCirclePixels] + kSine[(k + 4) % kCirclePixels] * step;
  }
  return circle;
}

// The `best` over the 16 arcs of 9 pixels, each arc counting as its `worst` pixel. Runs of 2, 4 and
// 8 pixels are built by doubling, and each run of 8 serves the two arcs that contain it.
template <class Pixel, class Worst, class Best>
HWY_INLINE auto best_arc(Pixel pixel, Worst worst, Best best) {
  constexpr int kRuns = kCirclePixels / 2;
  decltype(pixel(0)) twos[kRuns], fours[kRuns];
  for (int i = 0; i < kRuns; ++i) twos[i] = worst(pixel(2 * i + 1), pixel(2 * i + 2));
  for (int i = 0; i < kRuns; ++i) fours[i] = worst(twos[i], twos[(i + 1) % kRuns]);
  const auto two_arcs = [&](int i) {
    return worst(worst(fours[i], fours[(i + 2) % kRuns]), best(pixel(2 * i), pixel(2 * i + 9)));
  };
  auto result = two_arcs(0);
  for (int i = 1; i < kRuns; ++i) result = best(result, two_arcs(i));
  return result;
}

bool all_zero(ByteVector v) { return hn::AllTrue(Bytes(), hn::Eq(v, hn::Zero(Bytes()))); }

// A corner's strength is its score plus 1, which leaves 0 for the pixels that are no corner.
HWY_INLINE ByteVector strengths_at(const uint8_t* centre, const int* circle, ByteVector threshold) {
  const auto pixel = [&](int k) { return hn::LoadU(Bytes(), centre + circle[k % kCirclePixels]); };
  const auto min = [](ByteVector a, ByteVector b) { return hn::Min(a, b); };
  const auto max = [](ByteVector a, ByteVector b) { return hn::Max(a, b); };
  const ByteVector value = hn::LoadU(Bytes(), centre);
  const auto contrast = [&](ByteVector bright, ByteVector dark) {
    return max(hn::SaturatedSub(bright, value), hn::SaturatedSub(value, dark));
  };

  // An arc holds one of any two opposite pixels, so four pixels rule out most of an image.
  const auto ruled_out_by = [&](int k) {
    const ByteVector a = pixel(k), b = pixel(k + 8), c = pixel(k + 4), d = pixel(k + 12);
    const ByteVector bound = contrast(min(max(a, b), max(c, d)), max(min(a, b), min(c, d)));
    return all_zero(hn::SaturatedSub(bound, threshold));
  };
  if (ruled_out_by(0) || ruled_out_by(2)) return hn::Zero(Bytes());

  const ByteVector strength = contrast(best_arc(pixel, min, max), best_arc(pixel, max, min));
  return hn::IfThenElseZero(hn::Gt(strength, threshold), strength);
}

// The strengths of `count` pixels.
void measure_row(const uint8_t* pixels, int count, const FastCircle& offsets, int threshold,
                 uint8_t* __restrict strengths) {
  if (count < kLanes) {
    for (int x = 0; x < count; ++x) {
      const int score = fast_corner_score(pixels + x, offsets.data(), threshold);
      strengths[x] = score >= threshold ? score + 1 : 0;
    }
    return;
  }
  const ByteVector limit = hn::Set(Bytes(), threshold);
  for (int next = 0; next < count; next += kLanes) {
    const int x = std::min(next, count - kLanes);
    hn::StoreU(strengths_at(pixels + x, offsets.data(), limit), Bytes(), strengths + x);
  }
}

// Appends the corners among the `count` strengths of row y, from column kRadius. Each line has a 0
// before it and a vector of them after it.
void emit_row(const uint8_t* above, const uint8_t* line, const uint8_t* below, int count, int y,
              bool suppress, KeyPointList& corners) {
  const auto load = [](const uint8_t* from) { return hn::LoadU(Bytes(), from); };
  for (int x = 0; x < count; x += kLanes) {
    const ByteVector strength = load(line + x);
    if (all_zero(strength)) continue;

    // A pixel that is no corner has the score 0, and so rivals as a strength of 1 does.
    ByteVector rival = hn::Set(Bytes(), suppress ? 1 : 0);
    if (suppress) {
      for (const uint8_t* neighbour :
           {above - 1, above, above + 1, line - 1, line + 1, below - 1, below, below + 1}) {
        rival = hn::Max(rival, load(neighbour + x));
      }
    }
    uint64_t lanes = 0;
    hn::StoreMaskBits(Bytes(), hn::Gt(strength, rival), reinterpret_cast<uint8_t*>(&lanes));
    for (; lanes != 0; lanes &= lanes - 1) {
      const int at = x + std::countr_zero(lanes);
      corners.emplace_back(at + kRadius, y, kDiameter, -1, suppress ? line[at] - 1 : 0);
    }
  }
}

}  // namespace

int fast_corner_score(const uchar* centre, const int* circle, int /*threshold*/) {
  const auto pixel = [&](int k) { return centre[circle[k]] - *centre; };
  const auto min = [](int a, int b) { return std::min(a, b); };
  const auto max = [](int a, int b) { return std::max(a, b); };
  return std::max(best_arc(pixel, min, max), -best_arc(pixel, max, min)) - 1;
}

void fast_tInvoker::operator()(const Range& range) const {
  const int count = image_.cols - 2 * kRadius;
  const int pitch = 1 + count + kLanes;
  std::vector<uint8_t> ring(3 * static_cast<size_t>(pitch));
  const auto line = [&](int y) { return &ring[y % 3 * pitch + 1]; };

  // The two rows before the range only fill the ring.
  for (int y = std::max(range.start - 2, kRadius); y < range.end; ++y) {
    uint8_t* strengths = line(y);
    if (y >= image_.rows - kRadius) {
      std::fill_n(strengths, count, 0);
    } else {
      measure_row(image_.ptr(y) + kRadius, count, circle_, threshold_, strengths);
      if (!mask_.empty()) {
        const uint8_t* allowed = mask_.ptr(y) + kRadius;
        for (int x = 0; x < count; ++x) strengths[x] &= allowed[x] ? 0xFF : 0;
      }
    }
    if (y >= range.start) {
      emit_row(line(y - 2), line(y - 1), strengths, count, y - 1, suppress_, lists_[y]);
    }
  }
}

void FastKeys::harris_detect(const Mat& image, KeyPointList& keypoints, const Mat& mask) const {
  keypoints.clear();
  reporting_exceptions(kSite, [&] {
    const Mat grey = grey_of(image, kSite);
    if (grey.rows < kDiameter || grey.cols < kDiameter) return;
    const Mat allowed = usable_mask(grey, mask, kFastMaskSite);
    const FastCircle circle = circle_of(static_cast<int>(grey.step[0]));

    vector<KeyPointList> lists(grey.rows);
    const fast_tInvoker body(std::clamp(threshold, 0, 255), nonmaxSuppression, grey, allowed,
                             circle, lists);
    ivx::parallel_for_(Range(kRadius + 1, grey.rows - kRadius + 1), body, kStripes);

    size_t total = 0;
    for (const KeyPointList& list : lists) total += list.size();
    keypoints.reserve(total);
    for (const KeyPointList& list : lists) {
      keypoints.insert(keypoints.end(), list.begin(), list.end());
    }
  });
}

}  // namespace ivx
