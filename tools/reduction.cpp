/*
 * Blurs, turns and thins out single-channel pictures. Kernels are sampled at whole pixels and
 * normalised, and the blur runs them along rows and then columns. Each operation hands a formula
 * for one pixel to a shared drawing loop and returns a new picture.
 */
#include "reduction.h"

#include <cmath>
#include <numeric>

#include "platform/arithmetic.h"

namespace velmora::tools {
namespace {

template <class Weight>
Kernel sample_kernel(int radius, Weight weight) {
  Kernel kernel;
  for (int i = -radius; i <= radius; ++i) kernel.push_back(weight(std::abs(i)));
  // Dividing by the sum keeps flat areas at their level, though sampling and cutting off the tails
  // change the total.
  const double sum = std::accumulate(kernel.begin(), kernel.end(), 0.0);
  for (double& value : kernel) value /= sum;
  return kernel;
}

// The kernel around index `centre` of `count` values, whose ends repeat.
template <class Value>
double convolve(const Kernel& kernel, int centre, int count, Value value) {
  const int first = centre - static_cast<int>(kernel.size()) / 2;
  double sum = 0;
  for (int i = 0; i < std::ssize(kernel); ++i) {
    // With seven weights around index 0, indices -3 to -1 clamp to 0, so the first value gets four
    // of them.
    sum += kernel[i] * value(std::clamp(first + i, 0, count - 1));
  }
  return sum;
}

template <class Formula>
Picture draw(int width, int height, Formula formula) {
  Picture picture(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) picture.at(x, y) = formula(x, y);
  }
  return picture;
}

}  // namespace

Kernel cubic_kernel(int factor) {
  // The curve reaches zero at distance 2 * factor, so the radius stops one short. Factor 2 gives
  // 1, 0.5625, 0 and -0.0625 outwards from the centre, before normalising.
  return sample_kernel(2 * factor - 1, [&](double distance) {
    const double t = distance / factor;
    return t < 1 ? (1.5 * t - 2.5) * t * t + 1 : ((-0.5 * t + 2.5) * t - 4) * t + 2;
  });
}

Kernel gaussian_kernel(double sigma) {
  return sample_kernel(static_cast<int>(std::ceil(4 * sigma)), [&](double distance) {
    return std::exp(-distance * distance / (2 * sigma * sigma));
  });
}

Picture blur(const Picture& picture, const Kernel& kernel) {
  const int width = picture.width, height = picture.height;
  // The first pass stays unrounded, so rounding happens once, at the end.
  std::vector<double> across(picture.samples.size());
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      across[y * width + x] = convolve(kernel, x, width, [&](int i) { return picture.at(i, y); });
    }
  }
  return draw(width, height, [&](int x, int y) {
    const double sum = convolve(kernel, y, height, [&](int i) { return across[i * width + x]; });
    // The cubic kernel's negative weights can push a sum outside 0..255 beside a sharp edge.
    return saturate<uint8_t>(round_to_int(sum));
  });
}

Picture orient(const Picture& picture, int orientation) {
  const auto mirrored = [&](int x, int y) {
    return picture.at(orientation & 1 ? picture.width - 1 - x : x,
                      orientation & 2 ? picture.height - 1 - y : y);
  };
  if (orientation < 4) return draw(picture.width, picture.height, mirrored);
  // The sides swap, and mirroring applies to the source coordinates. Orientation 5 puts the
  // source's top right pixel at the top left, a quarter turn anticlockwise.
  return draw(picture.height, picture.width, [&](int x, int y) { return mirrored(y, x); });
}

Picture decimate(const Picture& picture, int factor, int left, int top) {
  // Width 11 with left 2 and factor 3 holds three whole cells, rounded down to two.
  return draw(round_down((picture.width - left) / factor, 2),
              round_down((picture.height - top) / factor, 2),
              [&](int x, int y) { return picture.at(left + factor * x, top + factor * y); });
}

}  // namespace velmora::tools
