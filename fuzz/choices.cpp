/*
 * Turns the fuzzer's bytes into numbers, sizes, image content and failures to inject, and holds
 * the entry point that hands them to fuzz(). Each choice consumes input, so the order of choices
 * decides what a saved input means.
 */
#include "choices.h"

#include <sanitizer/asan_interface.h>

#include <bit>
#include <cmath>

#include "platform/arithmetic.h"
#include "support/host.h"
#include "support/scene.h"

namespace velmora::test {
namespace {

// Rendering is slow, so one patch of the scene repeats.
constexpr int kSceneSide = 512;

const TestPlane<uint8_t>& scene() {
  static const TestPlane<uint8_t> patch = [] {
    TestPlane<uint8_t> plane(kSceneSide, kSceneSide);
    render_scene(grey_image(plane.plane()), {{2, 0, 0, 0, 2, 0, 0, 0, 1}});
    return plane;
  }();
  return patch;
}

}  // namespace

int Choices::magnitude(int high) {
  // Picks a bit length first, then a value in the upper half of that length: 3 bits give 3..7, and
  // 0 bits give 0. `high` must not be negative.
  const int bits = between(0, std::bit_width(static_cast<unsigned>(high)));
  const int top = static_cast<int>(std::min<int64_t>((int64_t{1} << bits) - 1, high));
  return between(top / 2, top);
}

int Choices::usually_between(int low, int high) {
  if (!one_in(32)) return between(low, high);
  return one_of({ConsumeIntegral<int>(), low - 1, high + 1, -1, 0, INT_MIN, INT_MAX});
}

std::pair<int, int> Choices::size(int max_area, int max_side) {
  const int square_side = static_cast<int>(std::sqrt(max_area));
  const int side = 1 + (one_in(2) ? between(0, square_side) : magnitude(max_side - 1));
  // What the first side leaves of the area limits the second. For an area of 150,000, a side of
  // 300 leaves at most 500.
  const int room = std::clamp(max_area / side, 1, max_side);
  const int other = 1 + (one_in(2) ? between(0, std::min(room - 1, side)) : magnitude(room - 1));
  return one_in(2) ? std::pair(other, side) : std::pair(side, other);
}

Content::Content(Choices& choices)
    : kind_(choices.one_of({kScene, kScene, kScene, kFlat, kNoise, kChequers, kHalfFlat, kDots})),
      level_(choices.one_of({128, 0, 255, 1})),
      period_(1 + choices.magnitude(63)),
      noise_(choices.magnitude(63)),
      random_(choices.between(0, 255)) {}

int Content::value(int x, int y) {
  switch (kind_) {
    case kFlat: return level_;
    case kNoise: return random_.bits() & 1 ? 255 : 0;
    case kChequers: return (x / period_ + y / period_) & 1 ? 255 : 0;
    // Cells of 3 x 3 share one value. About one in 64 * period_ differs from the flat level, by
    // its top bit.
    case kDots: return scramble(x / 3 * 7919u + y / 3) % (64 * period_) ? level_ : level_ ^ 128;
    case kHalfFlat:
      if (x > 4 * period_) return level_;
      [[fallthrough]];
    case kScene: break;
  }
  // The mask repeats the patch, so column 600 reads column 88. It needs a side that is a power of
  // two.
  return scene().at(x & (kSceneSide - 1), y & (kSceneSide - 1));
}

void Content::draw(const Image& image, int dx, int dy) {
  const Planes planes(image);
  for (const Plane<uint8_t> plane : planes) {
    paint(plane, [&](int x, int y) {
      const int grain = (static_cast<int>(random_.bits() & 255) - 128) * noise_ / 128;
      return saturate<uint8_t>(value(x / planes.layout().pixel_bytes + dx, y + dy) + grain);
    });
  }
}

Denials::Denials(Choices& choices) {
  if (choices.one_in(16)) first_thread = choices.magnitude(255);
  if (choices.one_in(4)) {
    first_allocation = choices.magnitude(4095);
    // Then a single allocation fails; otherwise all from the first one on do.
    if (choices.one_in(2)) last_allocation = first_allocation;
  }
}

FencedImage::FencedImage(const TestImage& image) : TestImage(image), planes_(**this) {
  for_each_gap(__asan_poison_memory_region);
}

bool FencedImage::held() {
  // The fence has to go first, since checking the padding reads it.
  for_each_gap(__asan_unpoison_memory_region);
  return planes_.layout().pixel_bytes == 2 || padding_intact();
}

void FencedImage::for_each_gap(void (*mark)(const volatile void*, size_t)) {
  if (planes_.layout().pixel_bytes == 2) return;
  for (const Plane<uint8_t> plane : planes_) {
    // Leaves out the last row, after which no padding is assumed.
    for (int y = 0; y + 1 < plane.height; ++y) {
      mark(plane.row(y) + plane.width, plane.pitch - plane.width);
    }
  }
}

}  // namespace velmora::test

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace velmora::test;
  // A failed assertion throws, and since nothing here catches it, the fuzzer stops and records the
  // input.
  GTEST_FLAG_SET(throw_on_failure, true);
  const SilentLog silence;
  Choices choices(data, size);
  fuzz(choices);
  return 0;
}
