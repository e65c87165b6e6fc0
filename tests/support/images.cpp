/*
 * Builds test images out of separately allocated planes, disturbs them with random values or
 * noise, and compares them. A TestImage pairs a descriptor with the planes that own the pixels,
 * and the descriptor's pointers must follow those planes through every copy. The functions on
 * whole images walk the planes and leave the work to the versions for one plane.
 */
#include "support/images.h"

#include <cmath>

#include "platform/arithmetic.h"

namespace velmora::test {

TestImage::TestImage(int width, int height, uint32_t format, int padding)
    : image_{format, width, height, {}, {}} {
  // Only the shapes are read here: the descriptor has its format and size, but its pointers are
  // still null.
  const Planes shapes(image_);
  for (int i = 0; i < shapes.count(); ++i) {
    planes_.emplace_back(shapes[i].width, shapes[i].height, padding);
    // The pointer stays good when planes_ grows, since a moved vector keeps its heap block.
    image_.plane[i] = planes_[i].data();
    image_.pitch[i] = planes_[i].pitch();
  }
}

TestImage::TestImage(const TestImage& other) : image_(other.image_), planes_(other.planes_) {
  // The copied descriptor still points into the other image until this loop redirects it.
  for (size_t i = 0; i < planes_.size(); ++i) image_.plane[i] = planes_[i].data();
}

bool TestImage::padding_intact() const {
  return std::ranges::all_of(planes_, &TestPlane<uint8_t>::padding_intact);
}

void fill_random(const Image& image, Random& random) {
  for (const Plane<uint8_t> plane : Planes(image)) fill_random(plane, random);
}

void add_noise(Plane<uint8_t> plane, double sigma, Random& random) {
  paint(plane, [&](int x, int y) {
    // Clamping pulls in the noise near black and white: 252 with a deviation of +6 becomes 255,
    // not 258.
    return saturate<uint8_t>(round_to_int(plane.row(y)[x] + sigma * random.normal()));
  });
}

void add_noise(const Image& image, double sigma, Random& random) {
  for (const Plane<uint8_t> plane : Planes(image)) add_noise(plane, sigma, random);
}

::testing::AssertionResult same_pixels(const Image& actual, const Image& expected) {
  if (actual.format != expected.format) return ::testing::AssertionFailure() << "formats differ";
  const Planes a(actual), b(expected);
  for (int i = 0; i < a.count(); ++i) {
    if (auto same = same_pixels(a[i], b[i]); !same) return same << " in plane " << i;
  }
  return ::testing::AssertionSuccess();
}

bool same_descriptor(const Image& a, const Image& b) {
  return a.format == b.format && a.width == b.width && a.height == b.height &&
         std::ranges::equal(a.plane, b.plane) && std::ranges::equal(a.pitch, b.pitch);
}

double rms_difference(Plane<const uint8_t> a, Plane<const uint8_t> b) {
  int64_t sum = 0;
  for (int y = 0; y < a.height; ++y) {
    for (int x = 0; x < a.width; ++x) {
      const int difference = a.row(y)[x] - b.row(y)[x];
      sum += difference * difference;
    }
  }
  return std::sqrt(static_cast<double>(sum) / a.width / a.height);
}

int max_difference(Plane<const uint8_t> a, Plane<const uint8_t> b) {
  int largest = 0;
  for (int y = 0; y < a.height; ++y) {
    for (int x = 0; x < a.width; ++x) {
      largest = std::max(largest, std::abs(a.row(y)[x] - b.row(y)[x]));
    }
  }
  return largest;
}

uint32_t checksum(Plane<const uint8_t> plane, uint32_t seed) {
  for (int y = 0; y < plane.height; ++y) {
    // The 1 makes zero pixels count: from seed 0, one black pixel gives 1 and a second gives
    // 16777620 before the final mix.
    for (int x = 0; x < plane.width; ++x) seed = seed * 16777619u + plane.row(y)[x] + 1;
  }
  return scramble(seed);
}

uint32_t checksum(const Image& image) {
  uint32_t sum = 0;
  // Each plane's sum seeds the next, so the order of the planes matters.
  for (const Plane<uint8_t> plane : Planes(image)) sum = checksum(plane, sum);
  return sum;
}

}  // namespace velmora::test
