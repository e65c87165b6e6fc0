#include <cstdint>

#include "Modules/features2d/src/pixels.h"
#include "kpr/features2d/orb_descriptor.h"

using namespace velmora;

namespace ivx {
namespace {

constexpr Site kSite{"void ivx::blur7x7(ivx::Mat&)", "src/Modules/features2d/src/orb", 1};

constexpr int kRadius = 3;
constexpr int kTaps = 2 * kRadius + 1;

// The taps add up to 64, so one pass fits 16 bits, and so does the sum of two of its results.
template <class Sample>
int weighted(Sample at) {
  const auto pair = [&](int i) { return static_cast<uint16_t>(at(-i) + at(i)); };
  return 18 * at(0) + 14 * pair(1) + 7 * pair(2) + 2 * pair(3);
}

void blur_across(const uint8_t* __restrict pixels, int width, uint16_t* __restrict sums) {
  for (int x = 0; x < width; ++x) sums[x] = weighted([&](int i) { return pixels[x + i]; });
}

void blur_down(const uint16_t* const* sums, int width, uint8_t* __restrict pixels) {
  for (int x = 0; x < width; ++x) {
    pixels[x] = (weighted([&](int i) { return sums[kRadius + i][x]; }) + 2048) >> 12;
  }
}

}  // namespace

void blur7x7(Mat& image) {
  if (image.empty()) return;
  const Surroundings source(image);
  const bool has_band =
      source.holds(0, 0, kRadius) && source.holds(image.cols - 1, image.rows - 1, 0, kRadius);
  if (!check(has_band, "image is a TYPE_8UC1 view with 3 pixels around it", kSite)) return;

  // A row is summed before any row within its reach is overwritten, so a ring of sums is enough.
  const int width = image.cols;
  const auto ring = make_scratch<uint16_t>(int64_t{kTaps} * width);
  if (!ring) return;
  const auto sums_of = [&](int y) { return &ring[(y + kRadius) % kTaps * width]; };
  for (int y = -kRadius; y < kRadius; ++y) blur_across(source.at(0, y), width, sums_of(y));
  for (int y = 0; y < image.rows; ++y) {
    blur_across(source.at(0, y + kRadius), width, sums_of(y + kRadius));
    const uint16_t* window[kTaps];
    for (int i = 0; i < kTaps; ++i) window[i] = sums_of(y - kRadius + i);
    blur_down(window, width, image.ptr(y));
  }
}

}  // namespace ivx
