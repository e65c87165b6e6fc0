// The general functions: any output size, by a whole factor and a bilinear finish.
#include <climits>

#include <velmora/upscaler.h>

#include "platform/result.h"
#include "upscale/handles.h"
#include "upscale/resize_stripes.h"

using namespace velmora;

namespace {

constexpr int kMinLearnedHeight = 16;

// Gives the handle its learned stage and, unless that reaches the output size, the intermediate.
int add_learned_stage(_tag_VOR_HANDLE& record, int format) {
  const float scale = record.scale_x;
  // The horizontal scale is rounded up to a factor of 2, 3 or 4 and capped there: 2.5 takes 3, and
  // 6 takes 4.
  const int factor = scale <= 2 ? 2 : scale <= 3 ? 3 : 4;
  int width = record.dst_width, height = record.dst_height;
  // Only an exact factor in both directions lets the stage write the output itself, in the
  // caller's format. Otherwise it enlarges the luma alone, so the intermediate is grey.
  if (scale != static_cast<float>(factor) || scale != record.scale_y) {
    // Dividing here keeps the two products below from overflowing an int.
    if (std::max(record.src_width, record.src_height) > INT_MAX / factor) return kOutOfMemory;
    format = VELMORA_FORMAT_GREY;
    width = factor * record.src_width;
    height = factor * record.src_height;
    record.intermediate = OwnedImage(record.memory, width, height, format);
    if (!record.intermediate) return record.intermediate.result();
  }

  void* stage = nullptr;
  const int result = VOR_InitOrvanth_nX(record.memory, &stage, format, record.src_width,
                                        record.src_height, width, height);
  record.learned_stage.reset(static_cast<_tag_VOR_NX_HANDLE*>(stage));
  return result;
}

// The luma comes from `luma`, the chroma from `source`.
int resample(void* memory, const Image& luma, const Image& source, const Image& destination) {
  if (const int result = resize_luma(memory, luma, destination)) return result;
  return resize_chroma(memory, source, destination);
}

}  // namespace

int32_t VOR_InitOrvanth(void* memory, void** handle, long format, long src_width, long src_height,
                        long dst_width, long dst_height) {
  // Testing the extremes covers all four sizes, so the narrowing to int in create_handle loses
  // nothing.
  const auto [least, most] = std::minmax({src_width, src_height, dst_width, dst_height});
  if (!handle || least <= 0 || !std::in_range<int>(most)) return kInvalidArgument;

  auto record =
      create_handle<_tag_VOR_HANDLE>(memory, src_width, src_height, dst_width, dst_height);
  if (!record) return kOutOfMemory;
  record->scale_x = static_cast<float>(dst_width) / static_cast<float>(src_width);
  record->scale_y = static_cast<float>(dst_height) / static_cast<float>(src_height);
  if (record->scale_x > 1 && src_width >= kMinLearnedWidth && src_height >= kMinLearnedHeight) {
    // A failure returns before *handle is written, so the caller never receives a half-built
    // record.
    if (const int result = add_learned_stage(*record, static_cast<int>(format))) return result;
  }
  *handle = record.release();
  return kOk;
}

int32_t VOR_Orvanth(void* handle, Image* src, Image* dst, _tag_VOR_PARAM* param) {
  if (!handle || !src || !dst || !param) return kInvalidArgument;
  auto& record = *static_cast<_tag_VOR_HANDLE*>(handle);
  const bool as_planned = has_size(*dst, record.dst_width, record.dst_height);
  // A destination smaller than the source in either direction is accepted too, whatever size was
  // planned.
  const bool smaller =
      !luma_of(*dst).empty() && (dst->width < src->width || dst->height < src->height);
  if (!has_size(*src, record.src_width, record.src_height) || !(as_planned || smaller) ||
      !planes_match(*src, *dst)) {
    return kInvalidArgument;
  }

  void* stage = record.learned_stage.get();
  // The learned stage is tied to the planned size, so any other size is resampled directly from
  // the source.
  if (!stage || !as_planned) return resample(record.memory, *src, *src, *dst);
  if (!record.intermediate) return VOR_Orvanth_nX(stage, src, dst, param);

  // The grey intermediate has no chroma, so the finish takes the luma from it and the chroma from
  // the original source.
  Image luma = grey_image(luma_of(*src));
  if (const int result = VOR_Orvanth_nX(stage, &luma, record.intermediate.get(), param)) {
    return result;
  }
  return resample(record.memory, *record.intermediate, *src, *dst);
}

// The caller's pointer is set to null, so a second call does nothing.
void VOR_UninitOrvanth(void** handle) { release_handle<_tag_VOR_HANDLE>(handle); }
