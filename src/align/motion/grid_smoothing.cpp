// Smoothing each value of the block models over the grid, by solving (I + 0.1 Laplacian) x = b.
#include <algorithm>
#include <array>

#include "align/motion/cell_grid.h"
#include "align/motion/motion_model.h"

using namespace velmora;

namespace {

constexpr double kPull = 0.1;
constexpr double kPivotGuard = 1e-7;

// The system's LU factors, worked out by the compiler. Row by row, a block's neighbours are at most
// kSide places away, so the factors are bands of that width and need no reordering.
template <int kSide>
class SmoothingSystem {
 public:
  static constexpr int kBlocks = kSide * kSide;

  constexpr SmoothingSystem() {
    for (int i = 0; i < kBlocks; ++i) at(i, i) = 1;
    for (int i = 0; i < kBlocks; ++i) {
      if (i % kSide + 1 < kSide) join(i, i + 1);
      if (i + kSide < kBlocks) join(i, i + kSide);
    }
    for (int k = 0; k < kBlocks; ++k) {
      for (int i = k + 1; i < band_end(k); ++i) {
        at(i, k) /= at(k, k);
        for (int j = k + 1; j < band_end(k); ++j) at(i, j) -= at(i, k) * at(k, j);
      }
    }
  }

  // Solves for all values of a model at once: each is a system of its own, with the same factors.
  void smooth(const ivx::Mat& layer, ivx::Mat& models) const {
    std::array<Values, kBlocks> x;
    for (int i = 0; i < kBlocks; ++i) {
      Values sum;
      for (int j = std::max(i - kSide, 0); j < i; ++j) sum += x[j] * at(i, j);
      x[i] = (Values(layer.ptr<double>(i)) - sum) / (1 + kPivotGuard);
    }
    for (int i = kBlocks - 1; i >= 0; --i) {
      Values sum;
      for (int j = i + 1; j < band_end(i); ++j) sum += x[j] * at(i, j);
      x[i] = (x[i] - sum) / (at(i, i) + kPivotGuard);
      float* model = models.ptr<float>(i);
      std::copy_n(x[i].val, Values::channels, model);
      model[kModelValues - 1] = 1;
    }
  }

 private:
  using Values = cv::Vec<double, kModelValues - 1>;

  static constexpr int band_end(int i) { return std::min(i + kSide + 1, kBlocks); }

  // L below the diagonal, whose own diagonal is 1, and U from the diagonal on.
  constexpr double& at(int i, int j) { return bands_[i][j - i + kSide]; }
  constexpr double at(int i, int j) const { return bands_[i][j - i + kSide]; }

  constexpr void join(int i, int j) {
    at(i, i) += kPull;
    at(j, j) += kPull;
    at(i, j) = at(j, i) = -kPull;
  }

  double bands_[kBlocks][2 * kSide + 1]{};
};

constexpr SmoothingSystem<kMiddleSide> kMiddleSystem;
constexpr SmoothingSystem<kFineSide> kFineSystem;

}  // namespace

int Motion_Model_Optimization::global_homography_smooth(const ivx::Mat& layer, ivx::Mat& models,
                                                        ivx::Size grid) {
  if (!is_final_grid(grid) || !holds_layer(layer, grid, CV_64F)) return kInvalidArgument;
  if (!create_matrix(models, {kModelValues, grid.area()}, CV_32F)) return kOutOfMemory;
  if (grid.width == kMiddleSide) {
    kMiddleSystem.smooth(layer, models);
  } else {
    kFineSystem.smooth(layer, models);
  }
  return kOk;
}
