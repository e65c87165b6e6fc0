/*
 * Builds the ghost mask of one frame in three steps: the luma difference writes 0 or 255, the
 * chroma check adds marks, and a blur spreads them to their neighbours. The order is fixed,
 * because the luma step overwrites what the mask held, and because the scratch holds half-size
 * luma in the first step and blurred chroma in the second. The chroma blur is also offered to
 * other code, so that the reference can go through the same filter as the frames.
 */
#include "fusion/ghost/frame_mask.h"

#include "fusion/ghost/chroma_check.h"
#include "fusion/ghost/gaussian3x3.h"
#include "fusion/ghost/luma_warp.h"
#include "fusion/ghost/region.h"
#include "fusion/ghost/scale2x.h"
#include "kpr/core/matrix.h"
#include "platform/image.h"
#include "platform/result.h"

using namespace velmora;

namespace {

// Counted in half-size samples, so it stands for 32 pixels of the frame.
constexpr int kChromaMargin = 16;

// The part of the frame that the crop maps to, on multiples of 4. One that misses the frame
// becomes an empty rectangle at its edge.
Rect crop_in_frame(const Rect& crop, const float* m, const Image& frame) {
  // All four sides are rounded down, so a right side of 1023 becomes 1020.
  const float left = crop.left & ~3, top = crop.top & ~3;
  const float right = crop.right & ~3, bottom = crop.bottom & ~3;
  const auto x_at = [&](float x, float y) { return m[0] * x + m[1] * y + m[2]; };
  const auto y_at = [&](float x, float y) { return m[3] * x + m[4] * y + m[5]; };
  // Looking at two corners for each side is enough as long as m[0] and m[4] are not negative, that
  // is, while the model neither mirrors the crop nor turns it by more than 90 degrees. The added 1
  // keeps a partly covered last pixel: a right side that lands on 302.5 gives 303.
  const Rect bounds{truncate_to_int(std::min(x_at(left, top), x_at(left, bottom))),
                    truncate_to_int(std::min(y_at(left, top), y_at(right, top))),
                    truncate_to_int(std::max(x_at(right, top), x_at(right, bottom)) + 1),
                    truncate_to_int(std::max(y_at(left, bottom), y_at(right, bottom)) + 1)};
  return region_around(bounds, /*margin=*/0, /*step=*/4, frame.width, frame.height);
}

// A header over the matrix's own values.
ivx::Mat header_of(const cv::Matx23f& matrix) { return ivx::Mat(matrix, false); }

// The inputs of one comparison and the rectangles derived from them. The initialisers further down
// read the fields above them, so the order of declaration matters. Nothing is owned here; the
// frame, model, scratch and mask must outlive it.
struct Comparison {
  void* memory;
  const Image& frame;
  const float* model;
  ivx::Mat& scratch;
  Plane<uint8_t> mask;
  int threshold;
  bool crop_active;
  bool big_zoom;
  Rect crop;  // all of the frame when none is active

  // The crop is given in the reference's coordinates; this is where it falls in the frame, and so
  // the part whose pixels have to be prepared.
  Rect frame_crop = crop_in_frame(crop, model, frame);
  // The crop in the mask's coordinates when the mask shows the centre window. It is used in
  // big-zoom mode alone.
  Rect window_crop = seen_from(centre_window(frame.width, frame.height), crop);
  Rect chroma_crop =
      half_size(region_around(crop, /*margin=*/0, /*step=*/4, frame.width, frame.height));
  // Halving both coordinate systems leaves the linear part as it is and halves the shift: a move
  // of 6 pixels becomes one of 3 samples.
  cv::Matx23f half_model{model[0], model[1], model[2] / 2, model[3], model[4], model[5] / 2};

  // With a crop only a part of the scratch is prepared, and the model may reach beyond that.
  void clear_scratch(Plane<uint8_t> plane) const {
    // A worker uses its scratch for one frame after another, so without this the values of an
    // earlier frame could show through.
    if (crop_active) fill_plane(plane, 0);
  }

  // The mask first takes the warped luma as a picture; the difference then blurs that in place and
  // replaces it by marks.
  int compare_luma(const uint8_t* reference_image) const {
    const Rect area = big_zoom ? window_crop : half_size(crop);
    ivx::Mat warped = matrix_of(mask);
    if (big_zoom) {
      // The warp gets the crop in frame coordinates, while the difference below gets it in the
      // window's. The matrix header points into a temporary that lives until this call ends, so it
      // must not be kept.
      ghost_warp_luma(matrix_of(luma_of(frame)), warped, header_of(cv::Matx23f(model)), crop_active,
                      big_zoom, &crop);
    } else {
      const auto half = plane_of<uint8_t>(scratch);
      clear_scratch(half);
      if (const int result = Rt_GrayImageDownArea2x(
              frame.plane[0], half.data, frame.width, frame.height, frame.pitch[0], half.width,
              half.height, half.pitch, crop_active, &frame_crop)) {
        return result;
      }
      ghost_warp_luma(scratch, warped, header_of(half_model), crop_active, big_zoom, &area);
    }
    // At full resolution the noise is twice as strong.
    return Rt_CalcDiff2(memory, mask.data, mask.width, mask.height, mask.pitch, mask.data,
                        mask.pitch, reference_image, big_zoom ? 2 * threshold : threshold,
                        crop_active, &area);
  }

  // The frame's chroma is blurred into the scratch at the pitch of the reference's.
  int compare_chroma(uint8_t* const* reference_chroma, int pitch) const {
    const int planes = Planes(frame).layout().chroma_planes;
    // The planes lie below each other: with a mask height of 540, the second starts at row 540.
    // They take the reference's pitch because the check walks through both images with a single
    // one.
    const Plane<uint8_t> stack{scratch.data, Planes(frame)[1].width, planes * mask.height, pitch};
    Image blurred = frame;
    for (int i = 0; i < planes; ++i) {
      blurred.plane[1 + i] = stack.row(i * mask.height);
      blurred.pitch[1 + i] = pitch;
    }
    clear_scratch(stack);
    const Rect needed = half_size(frame_crop);
    if (const int result =
            blur_chroma(memory, frame, blurred.plane + 1, pitch, crop_active ? &needed : nullptr)) {
      return result;
    }

    const Rect area =
        region_around(chroma_crop, kChromaMargin, /*step=*/1, mask.width, mask.height);
    const uint8_t* u = reference_chroma[0];
    // With a single interleaved plane this is the same pointer as u, and the check does not use
    // it.
    const uint8_t* v = reference_chroma[planes - 1];
    if (big_zoom) {
      check_window_chroma(mask, blurred, u, v, header_of(half_model), threshold, area);
    } else {
      ghost_chroma_check(mask.data, mask.pitch, &blurred, u, v, header_of(half_model), threshold,
                         &area);
    }
    return kOk;
  }

  // A lone 255 inside the mask leaves 16, 32 and 16 in the row above it. These exceed 1, so they
  // count as ghosts too. The rectangles are already in mask coordinates, hence no window mode.
  int spread_marks() const {
    return Rt_GaussianBlur3x3(memory, mask.data, mask.width, mask.height, mask.pitch, mask.data,
                              mask.pitch, crop_active, /*window_mode=*/0,
                              big_zoom ? &window_crop : &chroma_crop);
  }
};

}  // namespace

int velmora::blur_chroma(void* memory, const Image& image, uint8_t* const* planes, int pitch,
                         const Rect* crop) {
  const int width = image.width / 2, height = image.height / 2;
  if (image.format == VELMORA_FORMAT_I420) {
    for (const int i : {0, 1}) {
      // The crop is passed as active even when it is null, which stands for the whole plane.
      if (const int result =
              Rt_GaussianBlur3x3(memory, image.plane[1 + i], width, height, image.pitch[1 + i],
                                 planes[i], pitch, /*crop_active=*/1, /*window_mode=*/0, crop)) {
        return result;
      }
    }
    return kOk;
  }
  const Rect pairs = region_of(/*crop_active=*/true, crop, kGhostMargin, /*step=*/2, width, height);
  // A pair takes two bytes, so only the columns double: pairs 10 to 50 are bytes 20 to 100 of the
  // same rows.
  const Rect bytes{2 * pairs.left, pairs.top, 2 * pairs.right, pairs.bottom};
  const Plane<uint8_t> destination{planes[0], 2 * width, height, pitch};
  return GaussianBlur3x3_C2(memory, Planes(image)[1].crop(bytes).data, width_of(pairs),
                            height_of(pairs), image.pitch[1], destination.crop(bytes).data, pitch);
}

int ghost_detect_frame(void* memory, const Image* frame, const Image* reference, const float* model,
                       ivx::Mat& scratch, const uint8_t* reference_image,
                       uint8_t* const* reference_chroma, uint8_t threshold, uint8_t* const* mask,
                       const int* mask_pitch, const Rect* crop, int crop_active, int big_zoom) {
  const int width = frame->width, height = frame->height;
  const Rect area = region_of(crop_active, crop, width, height);
  // The window steps address the mask relative to the centre window, so a crop that does not fit
  // has to be refused before anything is written.
  if (big_zoom && !fits_centre_window(area, width, height)) return kInvalidArgument;

  return guarded([&] {
    const Comparison comparison{.memory = memory,
                                .frame = *frame,
                                .model = model,
                                .scratch = scratch,
                                .mask = {*mask, width / 2, height / 2, *mask_pitch},
                                .threshold = threshold,
                                .crop_active = crop_active != 0,
                                .big_zoom = big_zoom != 0,
                                .crop = area};
    if (const int result = comparison.compare_luma(reference_image)) return result;
    if (is_yuv420(frame->format)) {
      if (const int result = comparison.compare_chroma(reference_chroma, reference->pitch[1])) {
        return result;
      }
    }
    return comparison.spread_marks();
  });
}
