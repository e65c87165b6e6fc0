/*
 * Fuses a burst in a grid of blocks that share one set of buffers. For each block that is not
 * empty, BlockWarper sets the size of its images, computes the matrices for the block's place and
 * warps the frames into them; BlockFuser then forms the weighted sum of those images in the
 * block's window of the output. The next warp overwrites the images, so a block has to be fused
 * before the next one is warped. Both classes need a successful allocate() first. The guide
 * variant runs the warps alone.
 */
#include "fusion/single_scale.h"

#include "fusion/block_grid.h"
#include "fusion/borders.h"
#include "fusion/edge_fill.h"
#include "fusion/nlm/down4.h"
#include "platform/prefetch.h"
#include "warp/model.h"

using namespace velmora;

namespace {

constexpr int kBorder = 8;
constexpr Borders kAllBorders{kBorder, kBorder, kBorder, kBorder};
constexpr int kGuideNoise = 30;

int whole_blocks(int size) { return round_up(size, kBlockMultiple); }

// The burst, and the way from it into the blocks of an output.
class BlockWarper {
 public:
  BlockWarper(const Context& context, Image** frames, const Image& output, float** models,
              int reference, int count, const Rect& crop)
      : context_(context),
        frames_(frames),
        output_(output),
        models_(models),
        reference_(reference),
        count_(count),
        across_(zoom_across(crop, *frames[0], output)),
        down_(zoom_down(crop, *frames[0], output)) {}

  // The buffers are sized once, from the last block, so block_of must not make an earlier one
  // larger. They have room for both borders and for the rounding of extend_blocks(), though warp()
  // may use less.
  int allocate() {
    const Rect largest = block_of(output_.width, output_.height, kBlockCount - 1);
    return blocks_.allocate(context_.memory, count_, whole_blocks(width_of(largest)) + 2 * kBorder,
                            whole_blocks(height_of(largest)) + 2 * kBorder, output_.format,
                            model_size(kAffineWarp));
  }

  // A border that would leave the reference frame is dropped.
  Borders borders_of(const Rect& block) const {
    // Finds where the outermost samples of the bordered block fall in the reference, and judges
    // each side by itself. If zoom maps positions to themselves, a block at 100 of size 100 in a
    // frame of 200 gives first = 92 and last = 92 + 116 = 208, so the left border stays 8 and the
    // right one becomes 0. A last of exactly the frame size still keeps the border.
    const auto sides = [](const Zoom& zoom, int begin, int size, int frame_size) {
      const float first = zoom(begin - kBorder);
      const float last = first + static_cast<float>(size + 2 * kBorder) * zoom.scale();
      return std::pair{first < 0 ? 0 : kBorder, last > frame_size ? 0 : kBorder};
    };
    const auto [left, right] = sides(across_, block.left, width_of(block), frames_[0]->width);
    const auto [top, bottom] = sides(down_, block.top, height_of(block), frames_[0]->height);
    return {left, right, top, bottom};
  }

  int warp(const Rect& block, const Borders& borders, int noise) {
    // Borders are 0 or 8, so rounding the block alone makes the whole size even. A width of 101
    // with only a right border becomes 102 + 8 = 110.
    blocks_.set_size(round_up(width_of(block), 2) + borders.left + borders.right,
                     round_up(height_of(block), 2) + borders.top + borders.bottom);
    // Pixel 0 of a warped block lies at the block's origin less its left and top borders. The
    // matrices therefore depend on the borders as well as on the block, and are computed anew for
    // each one.
    local_matrixs_compute(models_, blocks_.matrices(), count_, across_.scale(), down_.scale(),
                          across_(block.left - borders.left), down_(block.top - borders.top),
                          kAffineWarp);
    return ImageS_local_block_warp(frames_, blocks_.images(), blocks_.matrices(), reference_,
                                   count_, context_.noise_mode, kAffineWarp, kBorder, noise,
                                   kFrozenDivisor);
  }

  // Fills the warped blocks up to multiples of 4, with their last column and row.
  void extend_blocks() {
    // The warped extent has to be read before set_size replaces it, as it tells replicate_edges
    // where the real pixels end. A width of 110 becomes 112, and columns 110 and 111 repeat column
    // 109.
    const Rect warped{0, 0, blocks()->width, blocks()->height};
    blocks_.set_size(whole_blocks(warped.right), whole_blocks(warped.bottom));
    for (int f = 0; f < count_; ++f) replicate_edges(blocks()[f], warped);
  }

  Image* blocks() { return blocks_.images(); }

 private:
  // The context and the output are held by reference, so both must outlive the warper.
  const Context& context_;
  Image** frames_;
  const Image& output_;
  float** models_;
  int reference_;
  int count_;
  Zoom across_;
  Zoom down_;
  BlockFrames blocks_;
};

// The kernel's arrays, and a place for blocks that are not a multiple of 4.
class BlockFuser {
 public:
  BlockFuser(void* memory, int reference, int count)
      : memory_(memory), reference_(reference), count_(count), weights_(memory) {}
  // Also runs when allocate() returned before it reached the arrays; they are then still zero from
  // their initialiser.
  ~BlockFuser() { FreeNLMArrayMemory(memory_, count_, &arrays_); }

  int allocate(const Image& output, float strength) {
    // The strength is tripled before it is truncated: 2.5 gives 7 here, while the warp is given 2.
    if (const int result = weights_.build(0, truncate_to_int(3 * strength))) return result;
    const Rect largest = block_of(output.width, output.height, kBlockCount - 1);
    const int width = whole_blocks(width_of(largest)), height = whole_blocks(height_of(largest));
    // fuse() goes through the spare image for any block that is not a whole multiple. If the last
    // block is one, the others must be too, or there would be no spare for them.
    if (width != width_of(largest) || height != height_of(largest)) {
      spare_ = OwnedImage(memory_, width, height, output.format);
      if (!spare_) return spare_.result();
    }
    return AllocNLMArrayMemory(memory_, count_, GetNLMArrayMemory_Down4(width), &arrays_);
  }

  int fuse(BlockWarper& warper, const Borders& borders, const Image& output) {
    const Rect whole{0, 0, whole_blocks(output.width), whole_blocks(output.height)};
    if (whole.right == output.width && whole.bottom == output.height) {
      return weighted_sum(warper.blocks(), borders, output);
    }
    // The fused size must equal the blocks' size without borders. For a width of 101 and one
    // border, the warped 110 grows to 112 = 104 + 8, the sum is formed 104 wide in the spare, and
    // columns 101 to 103 are left behind by the copy.
    warper.extend_blocks();
    if (const int result = weighted_sum(warper.blocks(), borders, view_of(*spare_, whole))) {
      return result;
    }
    copy_window(view_of(*spare_, {0, 0, output.width, output.height}), output);
    return kOk;
  }

 private:
  // The image is taken by value because the kernel wants a pointer to one it may change, while the
  // callers have a const reference or a temporary view.
  int weighted_sum(Image* blocks, const Borders& borders, Image fused) {
    return image_fusion_weighted_sum(blocks, &fused, &arrays_, kBorder, weights_.get(), reference_,
                                     count_, borders.sides().data(), /*weight_map=*/nullptr,
                                     /*mode=*/1, /*progress=*/nullptr);
  }

  void* memory_;
  int reference_;
  int count_;
  OwnedWeights weights_;
  _tag_NLMARRAYINFO arrays_{};
  OwnedImage spare_;
};

template <class Step>
int for_each_block(const Image& output, Step step) {
  for (int number = 0; number < kBlockCount; ++number) {
    const Rect block = block_of(output.width, output.height, number);
    // A small output can leave blocks empty; they are passed over and do not count as failures.
    if (const int result = is_empty(block) ? kOk : step(block)) return result;
  }
  return kOk;
}

}  // namespace

// The output is untouched until the burst is checked and the memory is in place. A failure in a
// later block leaves the earlier ones fused.
int Multi_Image_Fusion_Weighted_Sum(Context* context, Image** frames, Image* output, float** models,
                                    int reference, int count, Rect* crop,
                                    const float* /*strengths*/, float strength) {
  if (const int result = check_burst(*output, reference, count)) return result;
  BlockWarper warper(*context, frames, *output, models, reference, count, *crop);
  if (const int result = warper.allocate()) return result;
  BlockFuser fuser(context->memory, reference, count);
  if (const int result = fuser.allocate(*output, strength)) return result;

  return for_each_block(*output, [&](const Rect& block) {
    // One set of borders serves both calls: the fusion must skip exactly the margin that the warp
    // added.
    const Borders borders = warper.borders_of(block);
    const int result = warper.warp(block, borders, truncate_to_int(strength));
    return result != kOk ? result : fuser.fuse(warper, borders, view_of(*output, block));
  });
}

// Keeps the full border on each side, even where it reaches out of the reference, and uses a fixed
// noise level in place of one derived from a strength.
int Multi_Image_Fusion_Weighted_Sum_Guide(Context* context, Image** frames, Image* output,
                                          float** models, int reference, int count, Rect* crop) {
  if (const int result = check_burst(*output, reference, count)) return result;
  BlockWarper warper(*context, frames, *output, models, reference, count, *crop);
  if (const int result = warper.allocate()) return result;
  return for_each_block(
      *output, [&](const Rect& block) { return warper.warp(block, kAllBorders, kGuideNoise); });
}
