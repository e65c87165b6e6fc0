/*
 * Builds, copies and frees pyramids in two forms: arrays of descriptors that the caller supplies,
 * and arrays of pointers whose descriptors are allocated here. The pointer forms go through
 * make_levels, which runs a callback for each level from 0 up and undoes its work at the first
 * failure. A level is analysed from the one before it, so the finer descriptor must be complete
 * first.
 */
#include "fusion/wavelet/pyramid.h"

#include "fusion/wavelet/db2.h"
#include "platform/buffer.h"
#include "platform/image.h"
#include "platform/result.h"

using namespace velmora;

namespace {

// A height of 360 gives 180, then 88 and 44, since 180 >> 3 is 22. Sizes below 8 give 0. The
// result never exceeds half the size, which the analysis demands.
constexpr int coarser(int size) { return (size >> 3) << 2; }

// The host frees a descriptor by its address, so it starts its block, which a manager aligns too
// little for 64-bit pointers. It is therefore moved in and out as bytes.
Image load(const Image* descriptor) {
  Image image;
  std::memcpy(&image, static_cast<const void*>(descriptor), sizeof image);
  return image;
}

// Fills levels[0 .. top] with descriptors of their own, which make_level(k, &image) describes.
// Levels from `first_owner` on own their pixels.
template <class MakeLevel>
int make_levels(void* memory, Image** levels, int top, int first_owner, MakeLevel make_level) {
  for (int k = 0; k <= top; ++k) {
    Image image{};
    void* block = Buffer<std::byte>(memory, sizeof image).release();
    const int result = block ? make_level(k, &image) : kOutOfMemory;
    // The descriptor is stored even when its step failed, so that the cleanup below also finds an
    // image allocated before the failure.
    if (block) std::memcpy(block, &image, sizeof image);
    levels[k] = static_cast<Image*>(block);
    if (result == kOk) continue;

    // Without a block there is nothing to undo at level k, so the cleanup starts one lower. Levels
    // below `first_owner` lose their descriptor but not their pixels, which they only borrow.
    for (int made = block ? k : k - 1; made >= 0; --made) {
      Image level = load(levels[made]);
      if (made >= first_owner) FreeOffscreenMemory(memory, &level);
      MMemFree(memory, std::exchange(levels[made], nullptr));
    }
    return result;
  }
  return kOk;
}

}  // namespace

int alloc_pyramid_memory(void* memory, int width, int height, int format, Image* levels, int top,
                         long own_level0) {
  // When an allocation fails, free_pyramid_memory also visits the levels not yet reached, so they
  // must not hold stray pointers.
  std::fill_n(levels, std::max(top, 0) + 1, Image{});
  levels[0].width = width;
  levels[0].height = height;
  for (int k = 0; k <= top; ++k, width = coarser(width), height = coarser(height)) {
    if (k == 0 && !own_level0) continue;
    if (const int result = AllocOffscreenMemory(memory, width, height, format, &levels[k], 0, 0)) {
      free_pyramid_memory(memory, levels, top, own_level0);
      return result;
    }
  }
  return kOk;
}

void free_pyramid_memory(void* memory, Image* levels, int top, long own_level0) {
  if (!levels) return;
  // `own_level0` must match the allocation, or a borrowed level 0 is freed or an owned one is
  // leaked.
  for (int k = top; k >= (own_level0 ? 0 : 1); --k) FreeOffscreenMemory(memory, &levels[k]);
}

int build_wavelet_pyramid_m(Image* src, Image* levels, int top, int* scratch, int scratch_bytes) {
  if (!levels) return kInvalidArgument;
  levels[0] = *src;
  for (int k = 1; k <= top; ++k) {
    levels[k].width = coarser(levels[k - 1].width);
    levels[k].height = coarser(levels[k - 1].height);
    const int result = img_dwt_down_sample_db2(&levels[k - 1], &levels[k], scratch, scratch_bytes);
    if (result != kOk) return result;
  }
  return kOk;
}

int image_pyramid_copy_m(Image* src, Image* dst, int from, int top) {
  for (int k = from; k <= top; ++k) {
    dst[k].width = src[k].width;
    dst[k].height = src[k].height;
    CopyImageData(&dst[k], &src[k]);
  }
  return kOk;
}

int build_wavelet_pyramid(void* memory, Image* src, Image** levels, int top) {
  if (!levels) return kInvalidArgument;
  // The first step reads the widest image, so a scratch of its size serves the narrower levels
  // too.
  const int scratch_bytes = get_memsize_dwt_idwt_db2(src->width);
  const Buffer<int> scratch = wavelet::allocate_scratch(memory, scratch_bytes);
  if (!scratch) return kOutOfMemory;

  return make_levels(memory, levels, top, 1, [&](int k, Image* level) {
    if (k == 0) {
      *level = *src;
      return kOk;
    }
    Image finer = load(levels[k - 1]);
    const int result = AllocOffscreenMemory(memory, coarser(finer.width), coarser(finer.height),
                                            src->format, level, 0, 0);
    if (result != kOk) return result;
    return img_dwt_down_sample_db2(&finer, level, scratch.data(), scratch_bytes);
  });
}

int image_pyramid_copy(void* memory, Image** src, Image** dst, int top) {
  return make_levels(memory, dst, top, 0, [&](int k, Image* level) {
    Image source = load(src[k]);
    const int result =
        AllocOffscreenMemory(memory, source.width, source.height, load(src[0]).format, level, 0, 0);
    return result != kOk ? result : CopyImageData(level, &source);
  });
}
