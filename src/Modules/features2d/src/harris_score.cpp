/*
 * Replaces the response of each keypoint with the Harris measure of the square block around it.
 * Products of gradients are summed as integers over the block, then combined as the determinant
 * less k times the squared trace. A block is read only after its pixels have been found readable.
 */
#include "kpr/features2d/harris_score.h"

#include <cstdint>

#include "Modules/features2d/src/pixels.h"
#include "kpr/imgproc/sobel_point.h"

using namespace velmora;

namespace ivx {
namespace {

constexpr Site kSite{"void ivx::calHarrisScore(const ivx::Mat&, ivx::KeyPointList&, int, float)",
                     "src/Modules/features2d/src/orb", 1004};

constexpr int kMaxBlockArea = 2048;

float block_score(const Surroundings& image, Point corner, int size, float k) {
  int64_t xx = 0, xy = 0, yy = 0;
  for (int y = corner.y; y < corner.y + size; ++y) {
    const uint8_t* above = image.at(corner.x, y - 1);
    const uint8_t* row = image.at(corner.x, y);
    const uint8_t* below = image.at(corner.x, y + 1);
    for (int x = 0; x < size; ++x) {
      const auto [dx, dy] = sobel_at(above + x, row + x, below + x);
      xx += dx * dx;
      xy += dx * dy;
      yy += dy * dy;
    }
  }
  const double a = xx, b = xy, c = yy;
  // The measure is of fourth degree in the gradients, hence four factors. One factor divides by 4
  // * 255, the largest Sobel value, and by the side of the block.
  const float scale = 1.0f / (4.0f * size * 255);
  return (static_cast<float>(a * c - b * b) - k * static_cast<float>((a + c) * (a + c))) *
         (scale * scale * scale * scale);
}

}  // namespace

void calHarrisScore(const Mat& img, KeyPointList& keypoints, int blockSize, float harris_k) {
  check(img.type() == CV_8UC1 && int64_t{blockSize} * blockSize <= kMaxBlockArea,
        "img.type() == TYPE_8UC1 && blockSize*blockSize <= 2048", kSite);
  const Surroundings image(img);
  const int radius = blockSize / 2;
  for (KeyPoint& point : keypoints) {
    const Point corner = nearest_pixel(point.pt - Point2f(radius, radius));
    // A block of 7 at point 10 spans 7 to 13, and Sobel reads 6 to 14. A point without these
    // pixels stays in the list with response 0.
    const bool measurable = blockSize > 0 && image.holds(corner.x, corner.y, 1, blockSize);
    point.response = measurable ? block_score(image, corner, blockSize, harris_k) : 0;
  }
}

}  // namespace ivx
