/*
 * Resamples an 8-bit plane through an affine matrix that leads from destination pixels to source
 * positions. ghost_warp_luma first turns the crop into a region, then hands a region that fills
 * the source to the library's warp and a smaller one to warp_rect. In big-zoom mode it also moves
 * the matrix and the region into the coordinates of the centre window, and the two must move
 * together. warp_rect walks the destination rows with a cursor over the source.
 */
#include "fusion/ghost/luma_warp.h"

#include "fusion/ghost/region.h"
#include "fusion/ghost/sampling.h"
#include "kpr/core/matrix.h"
#include "kpr/imgproc/warp.h"

using namespace velmora;

namespace {

uint8_t nearest_pixel(Plane<const uint8_t> source, const AffineCursor& cursor) {
  const uint8_t* row = source.row(nearest_index(cursor.row(), source.height));
  return row[nearest_index(cursor.column(), source.width)];
}

void warp_rect(const ivx::Mat& src, ivx::Mat& dst, const cv::Matx23f& matrix, const Rect& rect) {
  const auto source = plane_of<const uint8_t>(src);
  const auto destination = plane_of<uint8_t>(dst);
  // With no source pixels, nearest_index would clamp to the range 0 to -1, which std::clamp does
  // not allow.
  if (source.empty()) return;
  const Rect area = clipped_to(rect, destination.width, destination.height);

  for (int y = area.top; y < area.bottom; ++y) {
    uint8_t* row = destination.row(y);
    AffineCursor cursor = AffineCursor::at(matrix.val, area.left, y);
    for (int x = area.left; x < area.right; ++x, cursor.advance()) {
      // Where interpolation is ruled out, the clamped indices repeat the source's edge: column -3
      // reads column 0.
      row[x] = strictly_inside(cursor, source.width, source.height) ? cursor.interpolate(source)
                                                                    : nearest_pixel(source, cursor);
    }
  }
}

}  // namespace

void ghost_warp_luma(const ivx::Mat& src, ivx::Mat& dst, const ivx::Mat& matrix, int crop_active,
                     int big_zoom, const Rect* crop) {
  const Rect region = region_of(crop_active, crop, kGhostMargin, /*step=*/2, src.cols, src.rows);
  // The margin can fill the plane by itself: in a 200 x 200 source, a crop from 20 to 180 grows to
  // -12 to 212 and is clipped to 0 to 200.
  if (covers(region, src.cols, src.rows)) {
    ivx::warpAffine(src, dst, matrix, dst.size(), ivx::INTER_LINEAR | ivx::WARP_INVERSE_MAP,
                    ivx::BORDER_CONSTANT, 0);
  } else if (!big_zoom) {
    ghost_warp_affine_bilinear(src, dst, matrix, &region);
  } else {
    const Rect window = centre_window(src.cols, src.rows);
    cv::Matx23f m = affine_of(matrix);
    // Puts x + left and y + top in place of x and y, which changes just the constant term. For a
    // source 640 wide, left is 160, so under an identity matrix column 0 of dst reads source
    // column 160.
    for (const int i : {0, 1}) m(i, 2) = m(i, 2) + window.left * m(i, 0) + window.top * m(i, 1);
    warp_rect(src, dst, m, seen_from(window, region));
  }
}

void ghost_warp_affine_bilinear(const ivx::Mat& src, ivx::Mat& dst, const ivx::Mat& matrix,
                                const Rect* rect) {
  warp_rect(src, dst, affine_of(matrix), *rect);
}
