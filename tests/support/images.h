// Planes and images for tests, and ways to compare them.
//
// Each plane is a heap block of its own that ends with its last pixel, so that the address
// sanitizer sees a step outside. Padding holds a known byte, so that a stray write shows anywhere.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "platform/image.h"
#include "platform/plane.h"
#include "support/random.h"

namespace velmora::test {

template <class T>
class TestPlane {
 public:
  // What the pixels start as, and the padding stays.
  static constexpr T kUnwritten = static_cast<T>(0x5A);

  TestPlane(int width, int height, int padding = 0)
      : width_(width),
        height_(height),
        pitch_(width + padding),
        elements_(height > 0 ? static_cast<size_t>(height) * pitch_ - padding : 0, kUnwritten) {}

  int width() const { return width_; }
  int height() const { return height_; }
  int pitch() const { return pitch_; }
  T* data() const { return const_cast<T*>(elements_.data()); }
  Plane<T> plane() const { return {data(), width_, height_, pitch_}; }
  T& at(int x, int y) const { return plane().row(y)[x]; }

  // The pixel nearest to (x, y), for formulas with a replicated border.
  T clamped(int x, int y) const { return plane().clamped_row(y)[std::clamp(x, 0, width_ - 1)]; }

  bool padding_intact() const {
    for (int y = 0; y + 1 < height_; ++y) {
      for (int x = width_; x < pitch_; ++x) {
        if (at(x, y) != kUnwritten) return false;
      }
    }
    return true;
  }

 private:
  int width_;
  int height_;
  int pitch_;
  std::vector<T> elements_;
};

// An image of any format, with `padding` bytes after each row of each plane. Copies are deep.
class TestImage {
 public:
  TestImage(int width, int height, uint32_t format = VELMORA_FORMAT_NV12, int padding = 0);
  TestImage(const TestImage& other);
  TestImage(TestImage&&) = default;
  TestImage& operator=(TestImage&&) = default;

  Image* get() { return &image_; }
  Image* operator->() { return &image_; }
  const Image& operator*() const { return image_; }
  Plane<uint8_t> luma() const { return plane(0); }
  Plane<uint8_t> plane(int index) const { return planes_[index].plane(); }

  bool padding_intact() const;

 private:
  Image image_;
  std::vector<TestPlane<uint8_t>> planes_;
};

// Sets every pixel to formula(x, y).
template <class T, class Formula>
void paint(Plane<T> plane, Formula formula) {
  for (int y = 0; y < plane.height; ++y) {
    for (int x = 0; x < plane.width; ++x) plane.row(y)[x] = static_cast<T>(formula(x, y));
  }
}

// Values in low..high, a quarter of them at one of the two ends.
template <class T>
void fill_random(Plane<T> plane, Random& random, int low = 0, int high = 255) {
  paint(plane, [&](int, int) {
    const int kind = random.between(0, 7);
    return kind == 0 ? low : kind == 1 ? high : random.between(low, high);
  });
}

void fill_random(const Image& image, Random& random);

void add_noise(Plane<uint8_t> plane, double sigma, Random& random);
void add_noise(const Image& image, double sigma, Random& random);

// Whether every pixel equals formula(x, y); names the first that does not.
template <class T, class Formula>
::testing::AssertionResult follows(Plane<T> plane, Formula formula) {
  for (int y = 0; y < plane.height; ++y) {
    for (int x = 0; x < plane.width; ++x) {
      const auto expected = formula(x, y);
      if (plane.row(y)[x] == expected) continue;
      return ::testing::AssertionFailure()
             << "at (" << x << ", " << y << ") of " << plane.width << " x " << plane.height << ": "
             << +plane.row(y)[x] << ", expected " << +expected;
    }
  }
  return ::testing::AssertionSuccess();
}

template <class T, class U>
::testing::AssertionResult same_pixels(Plane<T> actual, Plane<U> expected) {
  if (actual.width != expected.width || actual.height != expected.height) {
    return ::testing::AssertionFailure() << "the sizes differ";
  }
  return follows(actual, [&](int x, int y) { return expected.row(y)[x]; });
}

::testing::AssertionResult same_pixels(const Image& actual, const Image& expected);

// Whether two descriptors agree in every field.
bool same_descriptor(const Image& a, const Image& b);

// Between planes of one size, in grey levels.
double rms_difference(Plane<const uint8_t> a, Plane<const uint8_t> b);
int max_difference(Plane<const uint8_t> a, Plane<const uint8_t> b);

// Of the pixels alone. Tests pin one to hold ARM and x86 to the same bytes.
uint32_t checksum(Plane<const uint8_t> plane, uint32_t seed = 0);
uint32_t checksum(const Image& image);

}  // namespace velmora::test
