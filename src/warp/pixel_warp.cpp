/*
 * Warps pictures one pixel at a time, under an affine or a projective model that leads from the
 * destination back to the source. img_affine_warp samples luma and then half-size chroma through
 * sample_fixed, which repeats the edge pixels outside the source. The two block warps run
 * warp_cell, for one model or for a grid of them, and it samples through sample_float, which gives
 * zero farther than a pixel outside.
 */
#include "warp/pixel_warp.h"

#include <algorithm>
#include <cmath>

#include "kpr/core/matrix.h"
#include "platform/arithmetic.h"
#include "platform/image.h"
#include "platform/result.h"
#include "warp/model.h"

using namespace velmora;

namespace {

// Writes the channels of one pixel, with 16-bit fractions. The source's width is in pixels.
void sample_fixed(Plane<const uint8_t> source, int channels, float x, float y, uint8_t* pixel) {
  constexpr int kOne = 1 << 16;
  const int ix = truncate_to_int(std::floor(x)), iy = truncate_to_int(std::floor(y));
  const uint8_t* upper = source.clamped_row(iy) + std::clamp(ix, 0, source.width - 1) * channels;
  // The last column and row count as outside, because their neighbours would lie beyond the
  // source. The floor above puts -0.5 at index -1, so it is caught here and not blended between
  // pixels 0 and 1.
  if (ix < 0 || ix >= source.width - 1 || iy < 0 || iy >= source.height - 1) {
    std::copy_n(upper, channels, pixel);
    return;
  }
  const uint8_t* lower = upper + source.pitch;
  const int fx = round_to_int((x - ix) * kOne), fy = round_to_int((y - iy) * kOne);
  const auto mix = [](int a, int b, int fraction) { return (a * kOne + (b - a) * fraction) >> 16; };
  for (int c = 0; c < channels; ++c) {
    pixel[c] =
        mix(mix(upper[c], upper[c + channels], fx), mix(lower[c], lower[c + channels], fx), fy);
  }
}

// The two pixels that a position lies between, and the share of the second.
struct Between {
  int first;
  int second;
  float share;

  float mix(float a, float b) const { return a * (1 - share) + b * share; }
};

Between between(float position, int size) {
  if (position < 0) return {0, 0, 0};
  if (position >= size - 1) return {size - 1, size - 1, 0};
  const int index = static_cast<int>(position);
  return {index, index + 1, position - index};
}

uint8_t sample_float(Plane<const uint8_t> source, float x, float y) {
  // Positions up to one pixel outside repeat the edge, and farther ones give zero. So do NaN
  // positions, which fail these comparisons, and infinite ones, as when the divisor in warp_cell
  // is zero.
  const bool reaches = x >= -1 && y >= -1 && x <= source.width && y <= source.height;
  if (!reaches || source.empty()) return 0;
  const Between columns = between(x, source.width), rows = between(y, source.height);
  const auto along = [&](const uint8_t* row) {
    return columns.mix(row[columns.first], row[columns.second]);
  };
  return static_cast<uint8_t>(
      rows.mix(along(source.row(rows.first)), along(source.row(rows.second))));
}

void warp_cell(Plane<const uint8_t> source, Plane<uint8_t> destination, const Rect& cell,
               const double* h, double offset_x, double offset_y) {
  for (int row = cell.top; row < cell.bottom; ++row) {
    const double y = offset_y + row;
    for (int column = cell.left; column < cell.right; ++column) {
      const double x = offset_x + column;
      // h[8] is taken as 1 and not read, so the model must come scaled that way.
      const float reciprocal = 1 / (1 + h[7] * y + h[6] * x);
      destination.row(row)[column] = sample_float(source, reciprocal * (h[2] + h[1] * y + h[0] * x),
                                                  reciprocal * (h[5] + h[4] * y + h[3] * x));
    }
  }
}

}  // namespace

int img_affine_warp(void* /*memory*/, Image* source, Image* destination, float* model) {
  const Plane<const uint8_t> input = luma_of(*source);
  const Plane<uint8_t> output = luma_of(*destination);
  if (input.empty()) return kInvalidArgument;
  for (int y = 0; y < output.height; ++y) {
    for (int x = 0; x < output.width; x += 2) {
      const PatchGrid pair = affine_grid(model, x, y);
      sample_fixed(input, 1, pair.x, pair.y, output.row(y) + x);
      // With an odd width the last pair has just its first pixel.
      if (x + 1 == output.width) break;
      sample_fixed(input, 1, pair.x + model[0], pair.y + model[3], output.row(y) + x + 1);
    }
  }

  if (!is_yuv420(source->format) || input.width < 2 || input.height < 2) return kOk;
  const Layout layout = *layout_of(source->format);
  for (int i = 1; i <= layout.chroma_planes; ++i) {
    const Plane<const uint8_t> from{source->plane[i], input.width / 2, input.height / 2,
                                    source->pitch[i]};
    const Plane<uint8_t> to{destination->plane[i], output.width / 2, output.height / 2,
                            destination->pitch[i]};
    for (int y = 0; y < to.height; ++y) {
      for (int x = 0; x < to.width; ++x) {
        // A chroma pixel covers two luma pixels each way, so its position is mapped at luma scale
        // and then halved. Under a shift of 4, chroma column 5 maps 10 to 14 and samples column 7.
        const PatchGrid block = affine_grid(model, 2 * x, 2 * y);
        sample_fixed(from, layout.chroma_channels, block.x / 2, block.y / 2,
                     to.row(y) + x * layout.chroma_channels);
      }
    }
  }
  return kOk;
}

void Img_Block_Warp(ivx::Mat& destination, ivx::Mat& model, ivx::Mat& source, int offset_x,
                    int offset_y) {
  warp_cell(plane_of<const uint8_t>(source), plane_of<uint8_t>(destination),
            {0, 0, destination.cols, destination.rows}, model.ptr<double>(), offset_x, offset_y);
}

void Img_Block_Warp_Flow_Shift(ivx::Mat& destination, ivx::Mat& models, ivx::Mat& source,
                               int grid_columns, int grid_rows, int offset_x, int offset_y) {
  // Taking 0.1 from the count makes the cells slightly wider: 645 columns in 8 cells give 645 /
  // 7.9, cut to 81, and the last cell is clipped at 645, where a width of 80 would leave 5 columns
  // over.
  const int width = truncate_to_int(destination.cols / (grid_columns - 0.1f));
  const int height = truncate_to_int(destination.rows / (grid_rows - 0.1f));
  for (int i = 0; i < grid_rows; ++i) {
    for (int j = 0; j < grid_columns; ++j) {
      const Rect cell{j * width, i * height, std::min((j + 1) * width, destination.cols),
                      std::min((i + 1) * height, destination.rows)};
      warp_cell(plane_of<const uint8_t>(source), plane_of<uint8_t>(destination), cell,
                models.ptr<double>(i * grid_columns + j), offset_x, offset_y);
    }
  }
}
