// Making a small picture from a grey one, so that the upscaler has a known answer to aim at.
#pragma once

#include <vector>

#include "picture_file.h"

namespace velmora::tools {

// The weights of a separable blur: an odd number of them, summing to one.
using Kernel = std::vector<double>;

// The Catmull-Rom kernel, stretched by the factor.
Kernel cubic_kernel(int factor);
Kernel gaussian_kernel(double sigma);

Picture blur(const Picture& picture, const Kernel& kernel);

// Orientation 0..7: bit 0 mirrors, bit 1 flips, bit 2 transposes.
Picture orient(const Picture& picture, int orientation);

// Pixel (x, y) is the picture's (left + factor x, top + factor y), as a seed would have it. The
// sides are even, and every pixel's cell lies inside the picture.
Picture decimate(const Picture& picture, int factor, int left = 0, int top = 0);

}  // namespace velmora::tools
