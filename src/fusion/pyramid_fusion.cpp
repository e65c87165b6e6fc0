/*
 * Fuses several frames of one block into a cleaner reference, from the coarsest level of a wavelet
 * pyramid to the finest. Each frame is split into levels; a level is fused by weighted sums, and
 * what that changed is carried into the reference's next finer level before that one is fused in
 * turn. A single fused image is reused by all levels, so each result must be carried down before
 * the next overwrites it. Only the area that bears on the wanted output is fused, and the last
 * step cuts the output from level 0. The buffers are allocated once for the largest block and
 * freed separately.
 */
#include "fusion/pyramid_fusion.h"

#include "fusion/block_grid.h"
#include "fusion/borders.h"
#include "fusion/nlm/down2.h"
#include "fusion/nlm/down4.h"
#include "fusion/wavelet/carry_down.h"
#include "fusion/wavelet/db2.h"
#include "fusion/wavelet/pyramid.h"
#include "platform/prefetch.h"
#include "platform/progress.h"

using namespace velmora;

namespace {

// The levels below this are compared in blocks of 4 x 4, the others in blocks of 2 x 2.
constexpr int kFirstCoarseLevel = 2;

// Two blocks: half a window.
constexpr int border_of_level(int level) { return level < kFirstCoarseLevel ? 8 : 4; }

// A side without a border stays without one at every level; any other side gets the level's own
// width, whatever the block's border was.
Borders borders_of_level(const Borders& block, int level) {
  const auto side = [&](int border) { return border != 0 ? border_of_level(level) : 0; };
  return {side(block.left), side(block.right), side(block.top), side(block.bottom)};
}

constexpr Rect grown(const Rect& rect, const Borders& by) {
  return {rect.left - by.left, rect.top - by.top, rect.right + by.right, rect.bottom + by.bottom};
}

// The pixels of the next coarser level that are carried down into a rectangle: those under it, and
// one chroma pixel around them.
constexpr Rect coarser_support(const Rect& rect) {
  // The rectangle (16, 16, 48, 48) is halved to (8, 8, 24, 24) and grown to (6, 6, 26, 26).
  return grown({rect.left / 2, rect.top / 2, rect.right / 2, rect.bottom / 2}, {2, 2, 2, 2});
}

// Holds the steps for one block and owns nothing. weights needs a record for each level from 0 to
// top, and borders and output are in pixels of level 0.
struct PyramidFusion {
  _tag_MSFUSIONMEMORY& memory;
  __tag_FUSE_WEIGHT* weights;
  int reference;
  int count;
  int top;
  Borders borders;
  Rect output;  // in level 0
  Progress* progress;

  // The part of a level that is fused: the whole blocks of its interior that bear on the output.
  Rect fused_part(int level) const {
    const Image& image = memory.frame_pyramids[reference][level];
    const Rect interior = borders_of_level(borders, level).interior(image.width, image.height);
    // Without a border, the wavelet's period joins opposite sides.
    if (is_empty(interior) || std::ranges::count(borders.sides(), 0) > 0) return interior;

    // Works back from the output: a coarser level must cover what the next finer one fuses and
    // also the margin its windows read. The recursion ends at level 0.
    const Rect needed =
        level == 0
            ? output
            : coarser_support(grown(fused_part(level - 1), borders_of_level(borders, level - 1)));
    // Rounding outward keeps whole blocks, and the clipping keeps them inside the interior, where
    // the margins still have pixels.
    return {std::max(round_down(needed.left, kBlockMultiple), interior.left),
            std::max(round_down(needed.top, kBlockMultiple), interior.top),
            std::min(round_up(needed.right, kBlockMultiple), interior.right),
            std::min(round_up(needed.bottom, kBlockMultiple), interior.bottom)};
  }

  int build_pyramids(Image* blocks) const {
    for (int f = 0; f < count; ++f) {
      const int result =
          build_wavelet_pyramid_m(&blocks[f], memory.frame_pyramids[f], top, memory.wavelet_scratch,
                                  memory.wavelet_scratch_bytes);
      if (result != kOk) return result;
    }
    // Carrying down alters the reference's own levels, so their first state is kept here to tell
    // later what fusion changed. Level 0 is left out because nothing is carried down from it.
    return image_pyramid_copy_m(memory.frame_pyramids[reference], memory.reference_pyramid,
                                /*from=*/1, top);
  }

  // Adds what the fusion changed at a level to the reference's next finer one.
  int carry_down(int level) const {
    // memory.fused must still hold this level's result, placed at fused_part(level). The original
    // predates any carrying down, so the difference also contains what came from coarser levels.
    Image& original = memory.reference_pyramid[level];
    const Rect part = fused_part(level);
    // The insets tell where the smaller fused image lies in the whole level: a part from 8 to 56
    // in a width of 64 has 8 on either side.
    const Borders inset{part.left, original.width - part.right, part.top,
                        original.height - part.bottom};
    return scale_fusion_db2(&memory.fused, &original, &memory.frame_pyramids[reference][level - 1],
                            inset.sides().data(), memory.wavelet_scratch,
                            memory.wavelet_scratch_bytes);
  }

  int fuse_level(int level, uint8_t* weight_map) const {
    // This must come before the fused image is resized below, since it reads the coarser result at
    // its old size. The top level has nothing above it to carry down.
    if (level < top) {
      if (const int result = carry_down(level + 1)) return result;
    }

    const Borders margins = borders_of_level(borders, level);
    const Rect part = fused_part(level);
    // An empty interior may have right below left, so sizes are held at 0 or more.
    memory.fused.width = std::max(width_of(part), 0);
    memory.fused.height = std::max(height_of(part), 0);
    PerFrame<Image> frames;
    for (int f = 0; f < count; ++f) {
      // The inputs are larger than the fused image by the margins, so that windows at its edge can
      // reach real pixels.
      frames[f] = view_of(memory.frame_pyramids[f][level], grown(part, margins));
    }

    const int border = border_of_level(level);
    if (level < kFirstCoarseLevel) {
      return image_fusion_weighted_sum(frames.data(), &memory.fused, &memory.nlm, border,
                                       &weights[level], reference, count, margins.sides().data(),
                                       weight_map, /*mode=*/1, progress);
    }
    const int result =
        image_fusion_weighted_sum_down2(frames.data(), &memory.fused, &memory.nlm, border,
                                        &weights[level], reference, count, margins.sides().data());
    // The coarse fusion takes no progress argument, so the host is asked once the level is done.
    // An error goes before a cancellation.
    return result == kOk && cancelled(progress) ? kCancelled : result;
  }

  // Where the output lies in the fused level 0.
  Rect place() const {
    const Rect part = fused_part(0);
    return {output.left - part.left, output.top - part.top, output.right - part.left,
            output.bottom - part.top};
  }
};

}  // namespace

// On failure, what was allocated so far stays in the record, and the caller must hand it to
// FreeMSFusionMemory with the same count and top.
int AllocMSFusionMemory(void* memory, int width, int height, int format, int count,
                        int blocks_per_side, int top, _tag_MSFUSIONMEMORY* fusion) {
  *fusion = {};
  if (width < 1 || height < 1 || count < 1 || count > kMaxFrames || blocks_per_side < 1 ||
      top < 0 || top >= std::ssize(fusion->reference_pyramid)) {
    return kInvalidArgument;
  }
  // The last band, with a border on both sides, sets the size that every buffer is made for.
  const auto padded = [&](int size) {
    const Band last = band_of(size, blocks_per_side, blocks_per_side - 1, kBlockMultiple);
    return round_up(last.size() + 2 * block_border(top), kBlockMultiple);
  };
  // A padded width other than 0 marks the record as one with something to free, so it is set
  // before the first allocation.
  width = fusion->padded_width = padded(width);
  height = fusion->padded_height = padded(height);

  const auto allocate_pyramid = [&](Image* levels) {
    return alloc_pyramid_memory(memory, width, height, format, levels, top, /*own_level0=*/0);
  };
  for (int f = 0; f < count; ++f) {
    Image* levels = allocate_array<Image>(memory, top + 1);
    if (!levels) return kOutOfMemory;
    // Stored before its levels are allocated, so that the array can be found and freed if they
    // fail.
    fusion->frame_pyramids[f] = levels;
    if (const int result = allocate_pyramid(levels)) return result;
  }
  if (const int result = allocate_pyramid(fusion->reference_pyramid)) return result;
  if (const int result =
          AllocOffscreenMemory(memory, width, height, format, &fusion->fused, 0, 0)) {
    return result;
  }

  fusion->wavelet_scratch_bytes = get_memsize_dwt_idwt_db2(width);
  fusion->wavelet_scratch =
      wavelet::allocate_scratch(memory, fusion->wavelet_scratch_bytes).release();
  fusion->weight_map = Buffer<uint8_t>(memory, height, width).release();
  if (!fusion->wavelet_scratch || !fusion->weight_map) return kOutOfMemory;
  return AllocNLMArrayMemory(memory, count, GetNLMArrayMemory_Down4(width), &fusion->nlm);
}

// A record whose arguments were refused has a padded width of 0 and is left alone. count, top and
// the level 0 flag must match the allocation, as they decide what is freed.
void FreeMSFusionMemory(void* memory, int count, int top, _tag_MSFUSIONMEMORY* fusion) {
  if (!fusion || fusion->padded_width == 0) return;
  for (int f = 0; f < count; ++f) {
    Image* levels = std::exchange(fusion->frame_pyramids[f], nullptr);
    free_pyramid_memory(memory, levels, top, /*own_level0=*/0);
    free_array(memory, levels);
  }
  free_pyramid_memory(memory, fusion->reference_pyramid, top, /*own_level0=*/0);
  FreeOffscreenMemory(memory, &fusion->fused);
  MMemFree(memory, std::exchange(fusion->wavelet_scratch, nullptr));
  MMemFree(memory, std::exchange(fusion->weight_map, nullptr));
  FreeNLMArrayMemory(memory, count, &fusion->nlm);
}

// Runs the whole fusion of one block. The borders are in pixels of level 0, and the output's own
// size says how much is wanted behind the left and top ones.
int multi_scale_image_fusion_weighted_sum(Image* blocks, Image* output, _tag_MSFUSIONMEMORY* fusion,
                                          Image* weight_map, int /*border*/,
                                          __tag_FUSE_WEIGHT* weights, int reference, int count,
                                          int top, int /*noise*/, int* borders, int /*number*/,
                                          void* /*unused_pointer*/, int /*unused*/,
                                          Progress* progress) {
  // Larger blocks would overrun the buffers. Only the first is measured, so the others must be of
  // its size.
  if (blocks->width > fusion->padded_width || blocks->height > fusion->padded_height) {
    return kOutOfMemory;
  }
  const bool wants_map = weight_map && weight_map->plane[0];
  const Borders margins = Borders::from(borders);
  const Rect wanted{margins.left, margins.top, margins.left + output->width,
                    margins.top + output->height};
  const PyramidFusion steps{*fusion, weights, reference, count, top, margins, wanted, progress};
  if (const int result = steps.build_pyramids(blocks)) return result;
  if (cancelled(progress)) return kCancelled;
  for (int level = top; level >= 0; --level) {
    // Only level 0 has the resolution of the output, so the weights are recorded there alone.
    uint8_t* map = wants_map && level == 0 ? fusion->weight_map : nullptr;
    if (const int result = steps.fuse_level(level, map)) return result;
  }

  const Image& fused = fusion->fused;
  // After the loop the fused image holds level 0, usually somewhat larger than the output because
  // of the rounding to blocks.
  const Rect place = steps.place();
  if (output->format != fused.format) return kInvalidArgument;
  copy_window(view_of(fused, place), *output);
  if (wants_map) {
    // The rows of the map follow each other at the fused width, not at the padded width it was
    // allocated for.
    const Plane<uint8_t> map{fusion->weight_map, fused.width, fused.height, fused.width};
    // A lone frame has no others whose weight could be told.
    if (count == 1) fill_plane(map, 0);
    copy_plane(map.crop(place), luma_of(*weight_map));
  }
  // A cancellation noticed here is still reported, although the output has already been written.
  return cancelled(progress) ? kCancelled : kOk;
}
