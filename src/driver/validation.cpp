/*
 * Checks a burst and its output against each other, from the cheapest facts to the plane layouts.
 * Null frames are ruled out first, because what follows dereferences them. Then come formats and
 * sizes, then the upper size limit, and last the rows and shared buffers. The caller must have
 * checked the frame count, as the first frame is read without a test.
 */
#include "driver/validation.h"

#include <algorithm>
#include <span>

#include "platform/packed.h"
#include "platform/result.h"

namespace velmora {
namespace {

// What a 16.16 position can hold.
constexpr int kMaxSide = 32767;

bool has_even_size(const Image& image) {
  return image.width > 0 && image.height > 0 && image.width % 2 == 0 && image.height % 2 == 0;
}

bool is_too_large(const Image& image) { return std::max(image.width, image.height) > kMaxSide; }

// A packed image must also have room for the two-plane view that the conversion lays over its
// buffer.
bool has_its_rows(const Image& image) {
  return std::ranges::all_of(Planes(image), is_usable) &&
         (image.format != VELMORA_FORMAT_YUYV || two_plane_view_fits(image));
}

// A 4:2:0 output needs frames of its own format. A packed output needs packed frames, except with
// preprocessing on, when the frames must already have been converted to NV12.
bool formats_match(const Context& context, uint32_t frames, uint32_t output) {
  if (output != VELMORA_FORMAT_YUYV) return is_yuv420(output) && frames == output;
  // Preprocess workers convert their frames themselves.
  if (context.preprocess_on) return context.converted && frames == VELMORA_FORMAT_NV12;
  return frames == output;
}

// A packed buffer that is given twice would be converted twice.
bool shares_a_buffer(std::span<Image* const> frames, const Image& output) {
  for (size_t i = 0; i < frames.size(); ++i) {
    const auto same = [&](const Image* other) { return other->plane[0] == frames[i]->plane[0]; };
    // Comparing with earlier frames only is enough to meet each pair once.
    if (same(&output) || std::ranges::any_of(frames.first(i), same)) return true;
  }
  return false;
}

}  // namespace

int validate_images(const Context& context, const _tag_VKT_INPUTINFO& input, const Image& output) {
  const std::span<Image* const> frames(input.frame, input.frame_count);
  if (std::ranges::count(frames, nullptr) > 0) return kInvalidArgument;

  const Image& first = *frames[0];
  const auto matches_first = [&](const Image* frame) {
    return frame->format == first.format && frame->width == first.width &&
           frame->height == first.height;
  };
  if (!formats_match(context, first.format, output.format) ||
      !std::ranges::all_of(frames, matches_first) || !has_even_size(first) ||
      !has_even_size(output)) {
    return kInvalidArgument;
  }
  // This comes after the other size checks, so an image that is both odd and too large is reported
  // as invalid, not as unsupported.
  if (is_too_large(first) || is_too_large(output)) return kUnsupported;

  if (!has_its_rows(output) ||
      !std::ranges::all_of(frames, [](const Image* frame) { return has_its_rows(*frame); }) ||
      (output.format == VELMORA_FORMAT_YUYV && shares_a_buffer(frames, output))) {
    return kInvalidArgument;
  }
  return kOk;
}

}  // namespace velmora
