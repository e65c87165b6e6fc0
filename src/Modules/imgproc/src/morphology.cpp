/*
 * Dilates or erodes an image by one step, with the direction set by a comparison type: std::less
 * makes std::max pick the largest value, std::greater the smallest. Integer and float images take
 * the extreme of a 3 x 3 square in two passes, whereas 8-bit images are treated as masks that grow
 * from the four direct neighbours.
 */
#include "kpr/imgproc/morphology.h"

#include <algorithm>
#include <cstdint>
#include <functional>

#include "kpr/core/matrix.h"

using namespace velmora;

namespace ivx {
namespace {

constexpr char kFile[] = "src/Modules/imgproc/src/morph";
constexpr Site kDilateSite{"void ivx::dilate(const ivx::Mat&, ivx::Mat&, int)", kFile, 1};
constexpr Site kErodeSite{"void ivx::erode(const ivx::Mat&, ivx::Mat&, int)", kFile, 1};

// Each pixel becomes the last, by Order, of its 3 x 3. Repeating the edge changes no extreme.
template <class T, class Order>
void take_extremes(const Mat& src, Mat& dst) {
  // The extreme of a square is the extreme of its row extremes, so two passes of three suffice.
  // The temporary also means that src has been read completely before dst is written.
  Mat temporary;
  if (!create_matrix(temporary, src.size(), src.type())) return;
  const Plane<T> input = plane_of<T>(src), across = plane_of<T>(temporary);
  const auto extreme = [](T a, T b, T c) { return std::max(std::max(a, b, Order()), c, Order()); };
  // At width 1, last is 0 and both edge formulas fall back to the single pixel.
  const int last = input.width - 1;

  for (int y = 0; y < input.height; ++y) {
    const T* in = input.row(y);
    T* __restrict out = across.row(y);
    out[0] = extreme(in[0], in[0], in[std::min(1, last)]);
    for (int x = 1; x < last; ++x) out[x] = extreme(in[x - 1], in[x], in[x + 1]);
    out[last] = extreme(in[std::max(last - 1, 0)], in[last], in[last]);
  }
  for (int y = 0; y < input.height; ++y) {
    const T *above = across.clamped_row(y - 1), *in = across.row(y);
    const T* below = across.clamped_row(y + 1);
    T* __restrict out = dst.ptr<T>(y);
    for (int x = 0; x <= last; ++x) out[x] = extreme(above[x], in[x], below[x]);
  }
}

// Reached pixels are marked first, so that they do not spread in their turn.
void spread(Plane<uint8_t> mask, uint8_t value) {
  // With value 255, the row 0 0 255 0 0 becomes 0 2 255 2 0 and then 0 255 255 255 0. The mask is
  // expected to hold 0 and 255, since the second loop turns every 2 into value.
  constexpr uint8_t kMarker = 2;
  const uint8_t opposite = 255 - value;
  for (int y = 0; y < mask.height; ++y) {
    const uint8_t *above = mask.clamped_row(y - 1), *below = mask.clamped_row(y + 1);
    uint8_t* row = mask.row(y);
    for (int x = 0; x < mask.width; ++x) {
      const bool reached = above[x] == value || below[x] == value ||
                           row[std::max(x - 1, 0)] == value ||
                           row[std::min(x + 1, mask.width - 1)] == value;
      if (reached && row[x] == opposite) row[x] = kMarker;
    }
  }
  for (int y = 0; y < mask.height; ++y) {
    std::replace(mask.row(y), mask.row(y) + mask.width, kMarker, value);
  }
}

template <class Order>
void morph(const Mat& src, Mat& dst, int iterations, const Site& site) {
  check(iterations == 1, "iterations == 1", site);
  if (!create_matrix(dst, {src.cols, src.rows}, src.type())) return;
  switch (src.type()) {
    case CV_32SC1: return take_extremes<int32_t, Order>(src, dst);
    case CV_32FC1: return take_extremes<float, Order>(src, dst);
    case CV_8UC1:
      // spread works in place, so the source is copied to the destination first.
      copy_plane(plane_of<uint8_t>(src), plane_of<uint8_t>(dst));
      // Order selects the growing value here too: 255 for dilation, 0 for erosion.
      return spread(plane_of<uint8_t>(dst), std::max(0, 255, Order()));
    default: return report(StsUnsupportedFormat, "", site);
  }
}

}  // namespace

void dilate(const Mat& src, Mat& dst, int iterations) {
  morph<std::less<>>(src, dst, iterations, kDilateSite);
}

void erode(const Mat& src, Mat& dst, int iterations) {
  morph<std::greater<>>(src, dst, iterations, kErodeSite);
}

}  // namespace ivx
