/*
 * Picks the part of a frame to align around a crop, and moves the models found there into the
 * frame's coordinates. get_align_crop_image replaces the image with the view and reports its
 * corner, which is the origin that the re_compute functions need. Those edit the matrices in place
 * through for_each_model, so a second call would shift a model twice.
 */
#include "align/crop_view.h"

#include <algorithm>

#include "align/motion/model.h"
#include "platform/band.h"
#include "platform/image.h"

using namespace velmora;

namespace {

constexpr int kMargin = 32;

// The view's extent along a side of `length` pixels.
Band widened(int begin, int end, int length) {
  // With 4000 pixels and a crop from 1200 to 1800, quarter is 1000 and the view runs from 968 to
  // 3032. Each end is clamped before the margin is applied, so the view stays within the side: a
  // crop from 10 gives 0, not -22.
  const int quarter = (length >> 3) * 2;
  return {std::max(std::min(quarter, begin), kMargin) - kMargin,
          std::min(std::max(length - quarter, end), length - kMargin) + kMargin};
}

// Calls change(values) for the first `count` models, as far as the matrix holds them.
template <class Change>
void for_each_model(ivx::Mat& models, int count, Change change) {
  // The values are reached as one flat array, so a matrix of another type or with gaps between its
  // rows is left as it is, without any report.
  if (models.type() != CV_32F || !models.isContinuous()) return;
  count = std::min(count, static_cast<int>(models.total() / kModelValues));
  for (int i = 0; i < count; ++i) change(models.ptr<float>() + i * kModelValues);
}

// A pure shift stays the same. A scale of 2 with x = 100 gets m[2] = -100: view column 10 went to
// 20, and frame column 110 now goes to 120.
void move_affine(float* m, float x, float y) {
  m[2] = m[2] + x - m[0] * x - m[1] * y;
  m[5] = m[5] + y - m[3] * x - m[4] * y;
}

// T(origin) M T(-origin), scaled back to a last value of 1.
void move_homography(float* m, ivx::Size origin) {
  // Multiplying in 64 bits keeps the products of large offsets from overflowing, and rounds them
  // only once.
  const auto product = [](int64_t a, int64_t b) { return static_cast<float>(a * b); };
  const auto x = static_cast<float>(origin.width), y = static_cast<float>(origin.height);
  const float xx = product(origin.width, origin.width);
  const float xy = product(origin.width, origin.height);
  const float yy = product(origin.height, origin.height);
  const float moved[kModelValues] = {m[0] + x * m[6],
                                     m[1] + x * m[7],
                                     m[2] - x * m[0] - y * m[1] + x * m[8] - xx * m[6] - xy * m[7],
                                     m[3] + y * m[6],
                                     m[4] + y * m[7],
                                     m[5] - x * m[3] - y * m[4] + y * m[8] - xy * m[6] - yy * m[7],
                                     m[6],
                                     m[7],
                                     m[8] - m[6] * x - m[7] * y};
  const float scale = 1 / moved[8];
  for (int i = 0; i < kModelValues; ++i) m[i] = moved[i] * scale;
}

}  // namespace

int32_t* get_align_crop_image(int32_t* origin, Image* image, const Rect* crop) {
  const Band columns = widened(crop->left, crop->right, image->width);
  const Band rows = widened(crop->top, crop->bottom, image->height);
  // The format changes first, so that view_of works on a grey image.
  image->format = VELMORA_FORMAT_GREY;
  *image = view_of(*image, rect_of(columns, rows));
  origin[0] = columns.begin;
  origin[1] = rows.begin;
  return origin;
}

void re_compute_m(ivx::Mat& model, ivx::Size origin, int model_type) {
  re_compute_flow_m(model, origin, model_type, 1);
}

void re_compute_flow_m(ivx::Mat& models, ivx::Size origin, int model_type, int count) {
  for_each_model(models, count, [&](float* m) {
    if (model_type == kAffineModel) move_affine(m, origin.width, origin.height);
    if (model_type == kHomographyModel) move_homography(m, origin);
  });
}

void re_compute_m_02(ivx::Mat& model, ivx::Size origin, int model_type) {
  const auto x = static_cast<float>(origin.width), y = static_cast<float>(origin.height);
  for_each_model(model, 1, [&](float* m) {
    if (model_type == kAffineModel) {
      m[2] += x;
      m[5] += y;
    } else if (model_type == kHomographyModel) {
      // The last row is only read, so m[8] keeps its value and no rescaling follows.
      for (int j = 0; j < 3; ++j) {
        m[j] -= x * m[6 + j];
        m[3 + j] -= y * m[6 + j];
      }
    }
  });
}

void re_compute_flow_m_02(ivx::Mat& models, ivx::Size origin, int model_type, int count) {
  const auto x = static_cast<float>(origin.height), y = static_cast<float>(origin.width);
  for_each_model(models, count, [&](float* m) {
    if (model_type == kAffineModel) {
      m[2] += x - x * m[0] - y * m[1];
      m[5] += y - x * m[3] - y * m[4];
    } else if (model_type == kHomographyModel) {
      // These two lines need m[0] and m[3] as they were, so they must come before the updates
      // below.
      m[2] += x * m[8] - x * m[0];
      m[5] += y * m[8] - x * m[3];
      m[0] += x * m[6];
      m[1] += x * m[7];
      m[3] += y * m[6];
      m[4] += y * m[7];
    }
  });
}
