// A block's confidence: a weighted sum, over the layers, of how many points its ancestor holds.
#include <algorithm>
#include <array>

#include "align/motion/cell_grid.h"
#include "align/motion/motion_model.h"

using namespace velmora;

namespace {

constexpr size_t kMinPoints = 30;
constexpr std::array kLayerWeights{0.2f, 0.3f, 0.5f};

// The coarsest layer always has a model of some kind, so no block's confidence is 0.
float cell_confidence(int points, int layer) {
  if (points >= 10) return 1;
  if (points >= 6) return 0.6f;
  return layer == 0 ? 0.3f : 0;
}

}  // namespace

void Motion_Model_Optimization::CalPatchConfidence(const Points& reference_points,
                                                   ivx::Size image_size, int frame_index) {
  Patch_Confidence_Record* record = record_of(frame_index);
  if (!record || reference_points.size() < kMinPoints) return;
  if (layer_count <= 0 || layer_count >= std::ssize(kLayerWeights)) return;

  const Plane<float> confidence{record->confidence, record->grid_width, record->grid_height,
                                record->grid_width};
  fill_plane(confidence, 0);
  for (int layer = 0; layer <= layer_count; ++layer) {
    const int side = kCoarseSide << layer;
    const int span = 1 << (layer_count - layer);  // blocks along a side of one of its cells
    const CellGrid cells(side, patch_size(*record, image_size) * span);
    std::array<int, kFineSide * kFineSide> counts{};
    for (const ivx::Point2f point : reference_points) ++counts[cells.cell_of(point)];

    for (int row = 0; row < confidence.height; ++row) {
      for (int column = 0; column < confidence.width; ++column) {
        const int cell = std::min(row / span, side - 1) * side + std::min(column / span, side - 1);
        confidence.row(row)[column] += kLayerWeights[layer] * cell_confidence(counts[cell], layer);
      }
    }
  }
  record->confidence_ready = 1;
}
