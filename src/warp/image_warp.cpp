/*
 * Cuts the destination into patches of 16 x 16 and warps each through member function pointers.
 * The constructor chooses these by type, variant, channels and scale; set_coarse_warp and
 * set_posit_proce may change or add some, and must be called before the warp. The Image_Disc
 * functions wrap their models in Cells and pass them to warp_tiles, which offers each full patch
 * to the block warp and gives it to the boundary warp if that returns 0. Position weights, where
 * wanted, follow the same choice.
 */
#include "warp/image_warp.h"

#include <algorithm>
#include <cmath>

#include "kpr/core/matrix.h"
#include "platform/arithmetic.h"
#include "platform/prefetch.h"
#include "warp/patch.h"

using namespace velmora;

namespace {

constexpr float kBigScale = 1.5f;
constexpr int kScratchLength = 64;

// A grid of models over a frame, of which the destination is a part.
class Cells {
 public:
  // Cell sides are rounded up so that the grid covers the frame: 100 columns in 3 cells make cells
  // of 34, the last one narrower. The models are not copied and must outlive this object.
  Cells(const float* models, bool affine, int grid, ivx::Point offset, ivx::Size frame)
      : models_(models),
        size_(model_size(affine ? kAffineWarp : kHomographyWarp)),
        grid_(grid),
        offset_(offset),
        height_(divide_up(frame.height, grid)),
        per_column_(1.0f / divide_up(frame.width, grid)),
        per_row_(1 / height_) {}

  // The row of cells of the patches that start at y0. The ragged last ones divide where the others
  // multiply, which may round the other way on a cell's first row.
  int row_at(int y0, bool ragged) const {
    // The lookup is by the place in the whole frame, so a destination that starts at row 100 looks
    // up its patch at 32 under row 132.
    const float y = y0 + offset_.y;
    return cell(ragged ? y / height_ : y * per_row_);
  }

  // Models are stored row by row: in a 4 x 4 grid, row 1 and column 2 give model 6.
  const float* model_at(int x0, int row) const {
    return models_ + (row * grid_ + cell((x0 + offset_.x) * per_column_)) * size_;
  }

 private:
  // Positions outside the frame take the nearest edge cell, so an index never leaves the grid.
  int cell(float position) const { return std::clamp(truncate_to_int(position), 0, grid_ - 1); }

  const float* models_;
  int size_;
  int grid_;
  ivx::Point offset_;
  // Must stay declared before per_row_, whose initializer reads it.
  float height_;
  float per_column_;
  float per_row_;
};

// Roughly the source bytes that a row of patches reads, or none if it skips most of them.
Plane<const uint8_t> footprint(const Image_Warp& warper, Plane<const uint8_t> source,
                               const Cells& cells, int y0, int width) {
  // Written as a negation so that a NaN scale also gives no footprint.
  if (!(warper.scale > 0 && warper.scale <= 2)) return {};
  const float* model = cells.model_at(0, cells.row_at(y0, /*ragged=*/false));
  const PatchGrid first = warper.affine ? affine_grid(model, 0, y0) : homography_grid(model, 0, y0);
  const auto column = [&](int x) {
    // Columns are in bytes: from x = 10 at scale 1 with two channels, a width of 64 spans bytes 20
    // to 152, two pixels of margin included.
    return std::clamp(truncate_to_int((first.x + x * warper.scale) * warper.channels), 0,
                      source.width);
  };
  const auto row = [&](int y) {
    return std::clamp(truncate_to_int(first.y + y * warper.scale), 0, source.height - 1);
  };
  return source.crop({column(0), row(0), column(width + 2), row(kPatchSize)});
}

// Warps patch by patch, and writes the position weights if there is a plane for them.
void warp_tiles(Image_Warp& warper, const ivx::Mat& source, const ivx::Mat& destination,
                const Cells& cells, Plane<uint8_t> weights = {}) {
  // An unsupported type or channel count leaves pointers null, and the loop below would call
  // through them.
  if (!warper || source.empty() || destination.empty()) return;
  const Plane<const uint8_t> input = plane_of<const uint8_t>(source);
  const Plane<uint8_t> output = plane_of<uint8_t>(destination);
  int32_t scratch[kScratchLength];

  prefetch(footprint(warper, input, cells, 0, destination.cols));
  for (int y0 = 0; y0 < output.height; y0 += kPatchSize) {
    const int height = std::min(kPatchSize, output.height - y0);
    const int row = cells.row_at(y0, height < kPatchSize);
    const int y1 = y0 + height, patches = divide_up(destination.cols, kPatchSize);
    // While one row of patches is warped, the memory of the next is fetched in steps, one for each
    // patch. The count must match the inner loop: 100 columns make 7 patches.
    Lookahead next_source(footprint(warper, input, cells, y1, destination.cols), patches);
    // Below the last row of patches this range is empty; footprint clamps its own rows instead.
    Lookahead next_output(output.rows(y1, std::min(y1 + kPatchSize, output.height)), patches);
    for (int x0 = 0; x0 < destination.cols; x0 += kPatchSize) {
      next_source.step();
      next_output.step();
      const int width = std::min(kPatchSize, destination.cols - x0);
      const float* model = cells.model_at(x0, row);
      uint8_t* patch = output.row(y0) + x0 * warper.channels;
      // The block warp does its work inside this condition. It fills a whole 16 x 16 patch, so the
      // size tests must come first, or it would write past a ragged edge.
      const bool inner =
          width == kPatchSize && height == kPatchSize &&
          (warper.*warper.block_fn)(input.data, patch, x0, y0, source.cols, source.rows, model,
                                    input.pitch, output.pitch, scratch);
      if (!inner) {
        (warper.*warper.boundary_fn)(input.data, patch, x0, y0, source.cols, source.rows, width,
                                     height, model, input.pitch, output.pitch);
      }

      // Weights hold one byte a pixel whatever the channels, so x0 is not multiplied here. The
      // full-patch function is used only where the block warp accepted the patch.
      if (weights.empty()) continue;
      if (inner) {
        (warper.*warper.positw_fn)(weights.row(y0) + x0, x0, y0, model, weights.pitch);
      } else {
        (warper.*warper.boundary_positw_fn)(weights.row(y0) + x0, x0, y0, source.cols, source.rows,
                                            width, height, model, weights.pitch);
      }
    }
  }
}

// The block warp of a patch that is taken as a scale and a shift.
int warp_grid(Image_Warp& warper, const PatchGrid& grid, Plane<const uint8_t> source,
              uint8_t* destination, int destination_step, int32_t* scratch) {
  if (!warper.check_block(grid.x, grid.y, grid.step_x, grid.step_y, source.width, source.height)) {
    return 0;
  }
  // The kernels for a scale of 1 cover a whole patch of the source, whatever the steps say.
  if (is_near_one(warper.scale) &&
      (grid.x + kPatchSize >= source.width || grid.y + kPatchSize >= source.height)) {
    // Example: in a source 100 wide, a start of 90 with steps of 0.3 passes check_block, as 94.5
    // is below 96, yet a kernel stepping by 1 would run to 106.
    return 0;
  }
  (warper.*warper.patch_fn)(source.data, destination, grid.x, grid.y, grid.step_x, grid.step_y,
                            source.pitch, destination_step, scratch);
  return 1;
}

}  // namespace

// What matches no branch leaves its pointers null, which operator bool reports. The variant is not
// looked at for an affine type. Each block warp is paired with a boundary warp that must suit the
// same models, since both write patches of one image.
Image_Warp::Image_Warp(float source_scale, int warp_type, int channel_count, int variant)
    : channels(channel_count),
      scale(source_scale),
      affine(warp_type == kAffineWarp),
      identity(is_identity(source_scale)) {
  if (affine) {
    block_fn = &Image_Warp::patch_warp_affine;
    boundary_fn = &Image_Warp::boundary_patch_warp_affine;
  } else if (warp_type == kHomographyWarp && variant == kInterpolatedCorners) {
    block_fn = &Image_Warp::patch_warp_homograph_Opt01;
    boundary_fn = &Image_Warp::boundary_patch_warp_homograph_normal;
  } else if (warp_type == kHomographyWarp && variant == kFrozenDivisor) {
    block_fn = &Image_Warp::patch_warp_homograph;
    boundary_fn = &Image_Warp::boundary_patch_warp_homograph;
  }

  if (channels == 1) {
    line_fn = &Image_Warp::line_warp_affine;
    // The order matters, as a scale near 1 would otherwise count as small. A scale of exactly 1.5
    // is still small; 1.6 is big.
    patch_fn = is_near_one(scale)  ? &Image_Warp::patch_warp_scale_one
               : scale > kBigScale ? &Image_Warp::patch_warp_scale_big
                                   : &Image_Warp::patch_warp_scale_small;
  } else if (channels == 2) {
    line_fn = &Image_Warp::line_warp_affine_c2;
    patch_fn = is_near_one(scale)  ? &Image_Warp::patch_warp_scale_one_c2
               : scale > kBigScale ? &Image_Warp::patch_warp_scale_big_c2
                                   : &Image_Warp::patch_warp_scale_small_c2;
  }
}

// Narrower than the 0.01 of is_near_one: a scale of 1.005 gets the kernels for 1 but is no
// identity.
bool Image_Warp::is_identity(float source_scale) { return std::abs(source_scale - 1) <= 0.001f; }

int Image_Warp::set_coarse_warp() {
  coarse = is_near_one(scale);
  if (!coarse) return -1;
  // Replaces the constructor's choice. When the scale is not near 1, the interpolating kernel
  // stays in place.
  patch_fn = channels == 1 ? &Image_Warp::patch_warp_scale_one_coarse
                           : &Image_Warp::patch_warp_scale_one_coarse_c2;
  return 0;
}

// The type should be the constructor's, because Cells takes the size of a model from that one.
void Image_Warp::set_posit_proce(int warp_type) {
  if (warp_type == kAffineWarp) {
    positw_fn = &Image_Warp::patch_positw_affine;
    boundary_positw_fn = &Image_Warp::boundary_patch_positw_affine;
  } else if (warp_type == kHomographyWarp) {
    positw_fn = &Image_Warp::patch_positw_homograph;
    boundary_positw_fn = &Image_Warp::boundary_patch_positw_homograph;
  }
}

void Image_Warp::Image_Disc_Warp(ivx::Mat& source, ivx::Mat& destination, float* model) {
  // With a single cell, clamping leads every patch to the one model, so the frame's size does not
  // matter.
  warp_tiles(*this, source, destination, Cells(model, affine, 1, {}, {1, 1}));
}

void Image_Warp::Image_Disc_Flow_Warp(ivx::Mat& source, ivx::Mat& destination, int grid,
                                      float* cells, float /*unused*/, float /*unused*/,
                                      int offset_x, int offset_y, int full_width, int full_height) {
  // A grid of 0 would divide by zero in Cells and leave no valid cell to clamp to.
  if (grid < 1) return;
  warp_tiles(*this, source, destination,
             Cells(cells, affine, grid, {offset_x, offset_y}, {full_width, full_height}));
}

void Image_Warp::Image_Disc_Flow_Warp_Posit(ivx::Mat& source, ivx::Mat& destination,
                                            ivx::Mat& weights, int grid, float* cells,
                                            float /*unused*/, float /*unused*/, int offset_x,
                                            int offset_y, int full_width, int full_height) {
  if (grid < 1 || !positw_fn) return;
  warp_tiles(*this, source, destination,
             Cells(cells, affine, grid, {offset_x, offset_y}, {full_width, full_height}),
             plane_of<uint8_t>(weights));
}

int Image_Warp::check_block(float x, float y, float step_x, float step_y, int source_width,
                            int source_height) {
  // Steps must not be negative, so testing the first and last of the 16 samples covers those
  // between. With size 100 and step 1, a start of 80.9 passes, as 95.9 is below 96, and 81 fails.
  // NaN fails every comparison and so goes to the boundary warp.
  const auto fits = [](float start, float step, int size) {
    return start > 2 && step >= 0 && start + (kPatchSize - 1) * step < static_cast<float>(size - 4);
  };
  return fits(x, step_x, source_width) && fits(y, step_y, source_height);
}

int Image_Warp::patch_warp_affine(const uint8_t* source, uint8_t* destination, int x0, int y0,
                                  int source_width, int source_height, const float* model,
                                  int source_step, int destination_step, int32_t* scratch) {
  // The kernel receives only a start and two steps, so shear inside a patch is not followed. The
  // start is computed anew for each patch, which keeps the error from adding up across the image.
  return warp_grid(*this, affine_grid(model, x0, y0),
                   {source, source_width, source_height, source_step}, destination,
                   destination_step, scratch);
}

int Image_Warp::patch_warp_homograph(const uint8_t* source, uint8_t* destination, int x0, int y0,
                                     int source_width, int source_height, const float* model,
                                     int source_step, int destination_step, int32_t* scratch) {
  PatchGrid grid = homography_grid(model, x0, y0);
  // Set before warp_grid, so that check_block tests the steps that the coarse kernel really takes.
  if (coarse) grid.step_x = grid.step_y = 1;
  return warp_grid(*this, grid, {source, source_width, source_height, source_step}, destination,
                   destination_step, scratch);
}

int Image_Warp::patch_warp_homograph_Opt01(const uint8_t* source, uint8_t* destination, int x0,
                                           int y0, int source_width, int source_height,
                                           const float* model, int source_step,
                                           int destination_step, int32_t* /*scratch*/) {
  // The grid serves only the test here. The sampling gets the model itself and bypasses patch_fn,
  // so the kernel chosen by scale is not used.
  const PatchGrid grid = homography_grid(model, x0, y0);
  if (!check_block(grid.x, grid.y, grid.step_x, grid.step_y, source_width, source_height)) return 0;
  const auto warp = channels == 1 ? &Image_Warp::block_warp_homograph_affine
                                  : &Image_Warp::block_warp_homograph_affine_c2;
  (this->*warp)(source, destination, x0, y0, source_width, source_height, model, source_step,
                destination_step);
  return 1;
}
