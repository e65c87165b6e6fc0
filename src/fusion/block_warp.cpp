/*
 * Composes frame models with a window's mapping and uses the results to bring each frame's pixels
 * into its block. The three block routines each fill the reference's block first and then warp the
 * other frames, since those may start from the reference's finished pixels. When a copied window
 * leaves the frame, the border fill starts all the blocks at once and sets a flag that stops the
 * later step from copying the reference over them. The first nonzero result ends a call, leaving
 * the remaining blocks unwarped.
 */
#include "fusion/block_warp.h"

#include <algorithm>
#include <array>

#include "filter/median.h"
#include "fusion/edge_fill.h"
#include "platform/arithmetic.h"
#include "platform/band.h"
#include "platform/image.h"
#include "platform/prefetch.h"
#include "platform/progress.h"
#include "platform/result.h"
#include "warp/frame_warp.h"
#include "warp/image_warp.h"
#include "warp/patch.h"

using namespace velmora;

namespace {

constexpr int kCoarse = 1;
constexpr int kSmoothedLength = 64;
constexpr int kSmoothedMargin = 4;  // a smoothed band is this much wider than its length
constexpr int kMaxNoiseOfSmallMedian = 50;

// The part of a window's axis that is taken from the frame. On a side where the window leaves, that
// stops a band short, or at the frame's edge if that is further in. It is never empty, and keeps
// chroma samples whole.
Band inside_span(int origin, int size, int frame_size, int band) {
  // Rounding begin up and end down keeps both even, so a chroma sample never straddles the
  // boundary. With origin -10, size 64 and a wide frame, a band of 16 gives 16..64, while a band
  // of 4 gives 10..64, because the frame only starts at 10.
  const auto part = [&](int skip) {
    const int begin = origin < 0 ? std::max(skip, -origin) : 0;
    const int end = origin + size > frame_size ? std::min(size - skip, frame_size - origin) : size;
    return Band{(begin + 1) & ~1, end & ~1};
  };
  if (!part(band).empty()) return part(band);
  // A band wider than the visible part would leave nothing, so the band is dropped: origin -10,
  // size 12 and band 16 give 10..12.
  if (!part(0).empty()) return part(0);
  // The window misses the frame, or shows too little of it for an even pair. Two pixels on the
  // side nearest the frame stand in: origin -64 with size 64 gives 62..64, and an origin at the
  // frame's far edge gives 0..2.
  const int nearest = std::clamp(-origin, 0, size - 2) & ~1;
  return {nearest, nearest + 2};
}

// The copy and the later edge fills each compute this rectangle from the same arguments, so they
// agree on which pixels are real. Pass the same band to both.
Rect inside_of(const Image& block, int tx, int ty, int frame_width, int frame_height, int band) {
  const Band columns = inside_span(tx, block.width, frame_width, band);
  const Band rows = inside_span(ty, block.height, frame_height, band);
  return rect_of(columns, rows);
}

// The top, bottom, left and right bands of an image, clipped to it.
std::array<Rect, 4> edge_bands(const Image& image, int thickness) {
  // The bands overlap in the corners, and a thickness beyond a side's length makes that band the
  // whole image. The order is that of `leaves` in ImageS_local_block_pad, which is indexed in step
  // with it.
  const int width = image.width, height = image.height;
  const int rows = std::clamp(thickness, 0, height), columns = std::clamp(thickness, 0, width);
  return {{{0, 0, width, rows},
           {0, height - rows, width, height},
           {0, 0, columns, height},
           {width - columns, 0, width, height}}};
}

// Fills the outer bands of a block at (tx, ty), on the sides where it leaves the frame.
void Local_Block_Border_Replicate(Image* block, int tx, int ty, int frame_width, int frame_height,
                                  int band) {
  replicate_edges(*block, inside_of(*block, tx, ty, frame_width, frame_height, band));
}

// Starts all blocks for a window at (tx, ty) that leaves the reference frame: each as the padded
// reference, the other frames' with smoothed edges, so that their noise is not the reference's.
int ImageS_local_block_pad(Image* frame, Image* blocks, int reference, int count, int tx, int ty,
                           int band, int noise, int* /*flags*/) {
  Image& padded = blocks[reference];
  const Rect inside = inside_of(padded, tx, ty, frame->width, frame->height, band);
  const int left = std::clamp(tx + inside.left, 0, frame->width - width_of(inside));
  const int top = std::clamp(ty + inside.top, 0, frame->height - height_of(inside));
  Image sharp = view_of(padded, inside);
  copy_window(view_of(*frame, {left, top, left + sharp.width, top + sharp.height}), sharp);
  Local_Block_Border_Replicate(&padded, tx, ty, frame->width, frame->height, band);
  // With no second block there is nothing to smooth, and the scratch index below would lie past
  // the end of the array.
  if (count < 2) return kOk;

  // The first block that is not the reference serves as the scratch and keeps the result as its
  // own start. The loop below can therefore begin right after it.
  const int scratch = reference == 0 ? 1 : 0;
  copy_window(padded, blocks[scratch]);
  // The median reads the reference's block and writes the scratch, so overlapping bands are not
  // smoothed twice. Only the real pixels are filtered; the outer band is then repeated from the
  // smoothed edge.
  Image smooth = view_of(blocks[scratch], inside);
  const int kernel_size = noise <= kMaxNoiseOfSmallMedian ? 3 : 5;
  if (const int result = Bround_Image_Med_Filter(&sharp, &smooth, kernel_size, kSmoothedLength)) {
    return result;
  }
  Local_Block_Border_Replicate(&blocks[scratch], tx, ty, frame->width, frame->height, band);

  // The real pixels begin a band's width in, and their smoothed strip is 64 + 4 wide, so the outer
  // band and the strip are taken together: 84 pixels for a band of 16. Only sides where the window
  // leaves the frame are replaced; elsewhere these blocks keep the unsmoothed reference.
  const std::array<Rect, 4> sides = edge_bands(padded, band + kSmoothedLength + kSmoothedMargin);
  const bool leaves[] = {(ty < 0), (ty + padded.height > frame->height), (tx < 0),
                         (tx + padded.width > frame->width)};
  for (int i = scratch + 1; i < count; ++i) {
    if (i == reference) continue;
    copy_window(padded, blocks[i]);
    for (size_t side = 0; side < sides.size(); ++side) {
      if (!leaves[side]) continue;
      copy_window(view_of(blocks[scratch], sides[side]), view_of(blocks[i], sides[side]));
    }
  }
  return kOk;
}

// The blocks of one window, and how they are filled.
struct Window {
  // Borrowed from the caller and not freed here. fill_reference must run before underlay, which
  // depends on the reference's pixels and on `padded`.
  Image** frames;
  Image* blocks;
  int reference;
  int count;
  bool padded = false;  // the border fill has started every block

  bool empty() const { return blocks[reference].width < 2 || blocks[reference].height < 2; }

  int fill_reference(float* model, int warp_mode, int band, int noise) {
    Image* frame = frames[reference];
    Image& block = blocks[reference];
    if (empty()) return kOk;
    // Elements 0 and 4 are the scales across and down, 2 and 5 the offsets. The resampling path
    // returns with `padded` still false, as no border fill has started the other blocks.
    if (warp_mode != 0 && (model[0] != 1 || model[4] != 1)) {
      return img_resize_opt(frame, &block, model);
    }

    // Any window wholly outside the frame is as good as the nearest such.
    const int tx = std::clamp(round_to_int(model[2]), -block.width, frame->width);
    const int ty = std::clamp(round_to_int(model[5]), -block.height, frame->height);
    const Rect window{tx, ty, tx + block.width, ty + block.height};
    padded = tx < 0 || ty < 0 || window.right > frame->width || window.bottom > frame->height;
    if (padded) {
      return ImageS_local_block_pad(frame, blocks, reference, count, tx, ty, band, noise, nullptr);
    }
    copy_window(view_of(*frame, window), block);
    return kOk;
  }

  // Gives a frame's block something to show where a warp of this scale leaves it untouched.
  void underlay(int frame, float scale) const {
    // After a border fill the block already holds the reference with smoothed edges, and copying
    // here would bring the reference's own noise back into them.
    if (!padded && Image_Warp::is_identity(scale)) copy_window(blocks[reference], blocks[frame]);
  }

  // Calls warp(frame) for all but the reference, and polls before the first and after each.
  template <class Warp>
  int warp_others(Warp&& warp, const Progress* progress = nullptr) const {
    if (cancelled(progress)) return kCancelled;
    for (int frame = 0; frame < count; ++frame) {
      if (frame == reference) continue;
      if (const int result = warp(frame)) return result;
      if (cancelled(progress)) return kCancelled;
    }
    return kOk;
  }
};

// Substitutes the window's mapping into each row of the model: a row {1, 0, 5} with step 2 and
// origin 100 across becomes {2, 0, 105}. The product is built apart from `local`, so the result
// stays right even if both pointers are the same.
void compose(const float* m, const PatchGrid& window, int type, float* local) {
  std::array<float, 9> product;
  for (int i = 0; i < model_size(type); i += 3) {
    product[i] = m[i] * window.step_x;
    product[i + 1] = m[i + 1] * window.step_y;
    product[i + 2] = m[i] * window.x + m[i + 1] * window.y + m[i + 2];
  }
  if (type == kHomographyWarp) {
    // Scaling all nine values leaves the mapping unchanged, since a homography divides by its
    // third row. The last is then set to exactly 1, which the rounded multiplication might miss.
    const float reciprocal = 1 / product[8];
    for (float& value : product) value *= reciprocal;
    product[8] = 1;
  }
  std::copy_n(product.begin(), model_size(type), local);
}

}  // namespace

int Multi_Image_Alloc(void* memory, Image* blocks, int count, int width, int height, int format) {
  for (int i = 0; i < count; ++i) {
    // Frees what a reused descriptor holds before it is overwritten. After a failure the cleanup
    // covers the whole array, because descriptors not yet reached may still own earlier images.
    FreeOffscreenMemory(memory, &blocks[i]);
    if (const int result = AllocOffscreenMemory(memory, width, height, format, &blocks[i], 0, 0)) {
      for (int j = 0; j < count; ++j) FreeOffscreenMemory(memory, &blocks[j]);
      return result;
    }
  }
  return kOk;
}

void local_matrixs_compute(float** models, float** local, int count, float scale_x, float scale_y,
                           float origin_x, float origin_y, int type) {
  local_flow_matrixs_compute(models, local, 1, count, scale_x, scale_y, origin_x, origin_y, type);
}

void local_flow_matrixs_compute(float** models, float** local, int grid, int count, float scale_x,
                                float scale_y, float origin_x, float origin_y, int type) {
  if (type != kAffineWarp && type != kHomographyWarp) return;
  const PatchGrid window{origin_x, origin_y, scale_x, scale_y};
  for (int frame = 0; frame < count; ++frame) {
    for (int cell = 0; cell < grid * grid; ++cell) {
      // Cells lie one after another without gaps, so cell 3 starts at value 18 for affine models
      // and at 27 for homographies.
      const int offset = cell * model_size(type);
      compose(models[frame] + offset, window, type, local[frame] + offset);
    }
  }
}

int ImageS_local_block_warp(Image** frames, Image* blocks, float** local, int reference, int count,
                            int warp_mode, int type, int band, int noise, int variant) {
  Window window{frames, blocks, reference, count};
  if (const int result = window.fill_reference(local[reference], warp_mode, band, noise)) {
    return result;
  }
  return window.warp_others([&](int i) {
    // The scale comes from each frame's own matrix here, so some frames may be underlaid and
    // others not. The copy must precede the warp, or it would erase the warped pixels.
    window.underlay(i, kernel_scale(local[i][0], local[i][4]));
    return img_affine_homo_warp_opt(frames[i], &blocks[i], local[i], type, kCoarse, variant);
  });
}

int ImageS_local_block_flow_warp(Image** frames, Image* blocks, int grid, float** local,
                                 int reference, int count, float scale_x, float scale_y,
                                 int offset_x, int offset_y, int output_width, int output_height,
                                 int warp_mode, int type, int band, int noise, int* /*flags*/,
                                 Progress* progress) {
  Window window{frames, blocks, reference, count};
  // The reference is placed by its first cell's matrix alone; the other frames use their whole
  // grids.
  if (const int result = window.fill_reference(local[reference], warp_mode, band, noise)) {
    return result;
  }
  const float scale = kernel_scale(scale_x, scale_y);
  return window.warp_others(
      [&](int i) {
        window.underlay(i, scale);
        return img_affine_homo_flow_warp_opt(frames[i], &blocks[i], grid, local[i], scale, scale_y,
                                             offset_x, offset_y, output_width, output_height, type,
                                             kCoarse);
      },
      progress);
}

int ImageS_local_block_flow_posit_warp(Image** frames, Image* blocks, Image* weights, int grid,
                                       float** local, int reference, int count, float scale_x,
                                       float scale_y, int offset_x, int offset_y, int output_width,
                                       int output_height, int /*warp_mode*/, int type, int /*band*/,
                                       Progress* progress) {
  // No border fill happens here, so `padded` stays false and the scale alone decides whether a
  // frame is underlaid with the resampled reference.
  const Window window{frames, blocks, reference, count};
  if (const int result = img_resize_posit_opt(frames[reference], &blocks[reference],
                                              &weights[reference], local[reference])) {
    return result;
  }
  const float scale = kernel_scale(scale_x, scale_y);
  return window.warp_others(
      [&](int i) {
        window.underlay(i, scale);
        return img_affine_homo_flow_warp_posit_opt(frames[i], &blocks[i], &weights[i], grid,
                                                   local[i], scale, scale_y, offset_x, offset_y,
                                                   output_width, output_height, type);
      },
      progress);
}

// Each band is filtered as an image of its own, so pixels on its inner edge have no neighbours
// beyond it. Source and destination must be different images, as the bands meet in the corners and
// a later one would otherwise read filtered luma.
int Bround_Image_Med_Filter(Image* source, Image* destination, int kernel_size, int length) {
  for (const Rect& band : edge_bands(*source, length + kSmoothedMargin)) {
    const Image from = view_of(*source, band), to = view_of(*destination, band);
    if (const int result = MedianBlur_8u(from.plane[0], from.pitch[0], to.plane[0], to.pitch[0],
                                         from.width, from.height, kernel_size, /*channels=*/1)) {
      return result;
    }
    copy_window(from, to, /*first_plane=*/1);
  }
  return kOk;
}
