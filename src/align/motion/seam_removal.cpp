// Closing the seams between blocks: every vertex of the grid goes where its blocks send it on
// average, and every block is refitted to its four vertices.
#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "align/motion/motion_model.h"
#include "align/motion/plausibility.h"

using namespace velmora;

namespace {

// The blocks around a vertex add up here, and their mean is weighted_sum / weight: with
// confidences 1 and 3, x positions 10 and 14 give 52 / 4 = 13.
struct Vertex {
  ivx::Point2f source;
  ivx::Point2f weighted_sum;
  float weight = 0;
};

struct Corner {
  int vertex;
  ivx::Point2f position;
};

// Vertices are numbered row by row, with one more in a row than there are blocks. In a grid 4
// blocks wide, block 5 is at row 1, column 1, and has the vertices 6, 7, 11 and 12.
std::array<Corner, 4> corners_of(int block, const Patch_Confidence_Record& record,
                                 ivx::Size image_size) {
  const ivx::Size size = patch_size(record, image_size);
  const int row = block / record.grid_width, column = block % record.grid_width;
  const auto left = static_cast<float>(column * size.width);
  const auto top = static_cast<float>(row * size.height);
  // The outer blocks end on the last pixel, not one past it: 4 blocks of 160 across 640 pixels end
  // at 639.
  const auto right = static_cast<float>(std::min((column + 1) * size.width, image_size.width - 1));
  const auto bottom = static_cast<float>(std::min((row + 1) * size.height, image_size.height - 1));
  const int above = row * (record.grid_width + 1) + column;
  const int below = above + record.grid_width + 1;
  return {{{above, {left, top}},
           {above + 1, {right, top}},
           {below, {left, bottom}},
           {below + 1, {right, bottom}}}};
}

void close_seams(float* models, const Patch_Confidence_Record& record, ivx::Size image_size) {
  const int blocks = record.grid_width * record.grid_height;
  std::vector<Vertex> vertices((record.grid_width + 1) * (record.grid_height + 1));
  // This pass reads the models and the next one overwrites them. In a single pass, later blocks
  // would average in neighbours that were already refitted.
  for (int block = 0; block < blocks; ++block) {
    for (const Corner& corner : corners_of(block, record, image_size)) {
      ivx::Point2f mapped;
      coordinate_transform(corner.position, models + block * kModelValues, mapped);
      Vertex& vertex = vertices[corner.vertex];
      vertex.source = corner.position;
      vertex.weighted_sum += record.confidence[block] * mapped;
      vertex.weight += record.confidence[block];
    }
  }

  PointPairs pairs;
  for (int block = 0; block < blocks; ++block) {
    pairs.from.clear();
    pairs.to.clear();
    for (const Corner& corner : corners_of(block, record, image_size)) {
      const Vertex& vertex = vertices[corner.vertex];
      pairs.add(vertex.source, vertex.weighted_sum / vertex.weight);
    }
    // A block whose vertices give no plausible homography keeps the model it had.
    if (const std::optional<Model> model = plausible_fit(pairs, kHomographyModel)) {
      std::copy_n(model->val, kModelValues, models + block * kModelValues);
    }
  }
}

}  // namespace

void Motion_Model_Optimization::remove_patch_disconnection(float* models, ivx::Size image_size,
                                                           int frame_index) {
  constexpr Site kSite{
      "void Motion_Model_Optimization::remove_patch_disconnection(float*, ivx::Size, int)",
      "src/align/motion/seam_removal", 1};
  const Patch_Confidence_Record* record = record_of(frame_index);
  if (!models || !record || record->confidence_ready != 1 || layer_count <= 0) return;
  reporting_exceptions(kSite, [&] { close_seams(models, *record, image_size); });
}

void coordinate_transform(const ivx::Point2f& point, const float* model, ivx::Point2f& mapped) {
  if (!model) {
    mapped = point;
    return;
  }
  const float x = point.x, y = point.y;
  // The ninth value of the matrix is taken as 1 and not read. With model[6] = 0.01 on an otherwise
  // identity map, (100, 50) has w = 1/2 and goes to (50, 25).
  const float w = 1 / (model[7] * y + model[6] * x + 1);
  mapped = {w * (model[1] * y + model[0] * x + model[2]),
            w * (model[4] * y + model[3] * x + model[5])};
}
