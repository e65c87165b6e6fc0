/*
 * Marks a ghost mask wherever a frame's chroma, sampled through an affine map, is too far from the
 * reference's. Both entry points run the same loop over a rectangle of chroma samples; they differ
 * in how a sample maps to mask pixels, which they pass in as callbacks. Marks are added and never
 * cleared, so the mask must hold valid values beforehand.
 */
#include "fusion/ghost/chroma_check.h"

#include <cstdlib>

#include "fusion/ghost/region.h"
#include "fusion/ghost/sampling.h"

using namespace velmora;

namespace {

constexpr uint8_t kGhost = 255;

// Unlike the luma warp, this rounds the row's first position as a whole, in single precision.
AffineCursor cursor_at(const cv::Matx23f& m, int x, int y) {
  const auto fixed = [](float value) { return truncate_to_int(value * AffineCursor::kOne + 0.5f); };
  // The step along the row is rounded too, and its error adds up from the rectangle's left edge,
  // so a sample's position can shift slightly when the rectangle starts elsewhere.
  const auto along = [&](int i) { return fixed(m(i, 2) + m(i, 0) * x + m(i, 1) * y); };
  return {along(0), along(1), fixed(m(0, 0)), fixed(m(1, 0))};
}

// Calls mark(x, y) for each chroma sample of the rectangle that differs, unless marked(x, y).
template <class Marked, class Mark>
void compare(const Image& frame, const uint8_t* reference_u, const uint8_t* reference_v,
             const ivx::Mat& matrix, int threshold, const Rect& rect, Marked marked, Mark mark) {
  const int width = frame.width >> 1, height = frame.height >> 1, pitch = frame.pitch[1];
  const bool interleaved = frame.format != VELMORA_FORMAT_I420;
  const int step = interleaved ? 2 : 1;
  const uint8_t* u = frame.plane[1];
  const uint8_t* v = interleaved ? u + 1 : frame.plane[2];
  // Whether U or V comes first in a pair does not matter, as a byte is compared with the same byte
  // of the reference's pair.
  if (interleaved) reference_v = reference_u + 1;
  const auto offset_of = [&](ptrdiff_t x, ptrdiff_t y) { return y * pitch + x * step; };
  const cv::Matx23f m = affine_of(matrix);
  const Rect area = clipped_to(rect, width, height);

  for (int y = area.top; y < area.bottom; ++y) {
    AffineCursor cursor = cursor_at(m, area.left, y);
    for (int x = area.left; x < area.right; ++x, cursor.advance()) {
      if (marked(x, y)) continue;
      // Interpolation also needs the samples to the right and below. With a width of 8 the limit
      // is 7, so a position in column 7 takes its nearest sample instead.
      const bool between = strictly_inside(cursor, width - 1, height - 1);
      const ptrdiff_t from = between ? offset_of(cursor.column(), cursor.row())
                                     : offset_of(nearest_index(cursor.column(), width),
                                                 nearest_index(cursor.row(), height));
      const auto differs = [&](const uint8_t* plane, const uint8_t* reference) {
        const int value = between ? cursor.interpolate(plane + from, step, pitch) : plane[from];
        return std::abs(value - reference[offset_of(x, y)]) > threshold;
      };
      if (differs(u, reference_u) || differs(v, reference_v)) mark(x, y);
    }
  }
}

}  // namespace

void ghost_chroma_check(uint8_t* mask, int mask_pitch, const Image* frame,
                        const uint8_t* reference_u, const uint8_t* reference_v,
                        const ivx::Mat& matrix, int threshold, const Rect* rect) {
  const Plane<uint8_t> marks{mask, frame->width >> 1, frame->height >> 1, mask_pitch};
  compare(
      *frame, reference_u, reference_v, matrix, threshold,
      rect ? *rect : Rect{0, 0, marks.width, marks.height},
      [=](int x, int y) { return marks.row(y)[x] == kGhost; },
      [=](int x, int y) { marks.row(y)[x] = kGhost; });
}

void velmora::check_window_chroma(Plane<uint8_t> mask, const Image& frame,
                                  const uint8_t* reference_u, const uint8_t* reference_v,
                                  const ivx::Mat& matrix, int threshold, const Rect& rect) {
  const Rect window = centre_window(frame.width, frame.height);
  // With a window that starts at (100, 60), sample (55, 32) covers frame pixels from (110, 64),
  // which are mask pixels from (10, 4).
  const auto cell_at = [=](int x, int y) {
    return mask.crop(seen_from(window, {2 * x, 2 * y, 2 * x + 2, 2 * y + 2}));
  };
  // One full row is enough for a cell to count as marked and be left as it is. Two marks in a
  // column or on a diagonal are not, so the chroma is still compared.
  const auto full = [](const uint8_t* pair) { return pair[0] == kGhost && pair[1] == kGhost; };
  compare(
      frame, reference_u, reference_v, matrix, threshold, rect,
      [=](int x, int y) { return full(cell_at(x, y).row(0)) || full(cell_at(x, y).row(1)); },
      [=](int x, int y) { fill_plane(cell_at(x, y), kGhost); });
}
