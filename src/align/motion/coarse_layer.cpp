// The first layer of block models: a robust homography for each of 3 x 3 cells.
#include <algorithm>
#include <array>
#include <new>
#include <optional>
#include <utility>
#include <vector>

#include "align/motion/cell_grid.h"
#include "align/motion/estimators.h"
#include "align/motion/motion_model.h"
#include "align/motion/plausibility.h"
#include "align/motion/robust_fit.h"

using namespace velmora;

namespace {

constexpr int kCells = kCoarseSide * kCoarseSide;
constexpr double kCellShare = 0.3448275862068966;  // of a side: 1 / 2.9, so that three cover it

// RANSAC's thresholds, in pixels.
constexpr double kDominantMotion = 15;
// The loose threshold serves the first homographies, which only select pairs. The tight one serves
// the affine cleaning before them and the final fits.
constexpr double kLoose = 5;
constexpr double kTight = 3;

constexpr int kMinInliersForCells = 50;
constexpr int kMinExplainedPairs = 20;

using CellModels = std::array<Model, kCells>;

struct Fit {
  Model model;
  PointPairs inliers;
};

// Fits a model by RANSAC and keeps the pairs it accepts. No consensus gives nothing.
std::optional<Fit> fit_pairs(int model_type, const PointPairs& pairs, double threshold) {
  const auto transform =
      model_type == kAffineModel ? ransac_affine_transform : ransac_homography_transform;
  std::vector<uint8_t> flags(pairs.size());
  // mask and matrix are headers over flags and fit.model, so the transform's output arrives there
  // without a copy.
  ivx::Mat mask(1, pairs.size(), CV_8U, flags.data());
  Fit fit{{}, pairs};
  ivx::Mat matrix = matrix_of(fit.model);
  const int result = transform(pairs.from, pairs.to, matrix, threshold, mask);
  if (result == kOutOfMemory) throw std::bad_alloc();  // must not pass for a lack of consensus
  if (result != kOk) return std::nullopt;
  for (Points* points : {&fit.inliers.from, &fit.inliers.to}) {
    // Both lists are compacted with the same flags, so entry i of one still belongs to entry i of
    // the other.
    points->resize(icvCompressPoints(*points, flags.data(), 1, pairs.size()));
  }
  return fit;
}

// A minimal subset agrees with itself whatever it holds, so a cell needs at least one pair more.
std::optional<Fit> fit_cell(int model_type, const PointPairs& pairs, double threshold) {
  const int subset = model_type == kAffineModel ? kAffinePoints : kHomographyPoints;
  return pairs.size() > subset ? fit_pairs(model_type, pairs, threshold) : std::nullopt;
}

// A homography for each cell, through the pairs that its own affine fit accepts. Cells without one
// share that of all other cells' inliers; nothing if there is none.
std::optional<CellModels> first_models(const std::vector<PointPairs>& groups) {
  std::array<std::optional<Fit>, kCells> fits;
  PointPairs all;
  for (int cell = 0; cell < kCells; ++cell) {
    const std::optional<Fit> cleaned = fit_cell(kAffineModel, groups[cell], kTight);
    if (cleaned) fits[cell] = fit_cell(kHomographyModel, cleaned->inliers, kLoose);
    if (!fits[cell]) continue;
    const PointPairs& inliers = fits[cell]->inliers;
    all.from.insert(all.from.end(), inliers.from.begin(), inliers.from.end());
    all.to.insert(all.to.end(), inliers.to.begin(), inliers.to.end());
  }
  // Fitted after the loop, once the inliers of all cells with a model are gathered.
  const std::optional<Fit> shared = fit_pairs(kHomographyModel, all, kLoose);
  if (!shared) return std::nullopt;

  CellModels models;
  for (int cell = 0; cell < kCells; ++cell) {
    models[cell] = fits[cell] ? fits[cell]->model : shared->model;
  }
  return models;
}

bool within_a_pixel(const Model& h, ivx::Point2f from, ivx::Point2f to) {
  const double x = from.x, y = from.y;
  // The last element of the model is taken as 1, so a model must be scaled that way before it
  // comes here.
  const auto w = static_cast<float>(1 / (h(2, 0) * x + h(2, 1) * y + 1));
  const float dx = static_cast<float>(w * (h(0, 0) * x + h(0, 1) * y + h(0, 2))) - to.x;
  const float dy = static_cast<float>(w * (h(1, 0) * x + h(1, 1) * y + h(1, 2))) - to.y;
  // Compares squared distances: errors of 0.6 on both axes give 0.72 and pass, 0.8 on both give
  // 1.28 and fail.
  return dx * dx + dy * dy < 1;
}

// A pair may be explained by the model of a cell other than its own, so one near a cell border is
// kept if the neighbour's motion fits it.
PointPairs explained_by_any(const CellModels& models, const PointPairs& pairs) {
  PointPairs kept;
  for (int i = 0; i < pairs.size(); ++i) {
    const auto explains = [&](const Model& model) {
      return within_a_pixel(model, pairs.from[i], pairs.to[i]);
    };
    if (std::ranges::any_of(models, explains)) kept.add(pairs.from[i], pairs.to[i]);
  }
  return kept;
}

// Works from one affine motion down to a homography per cell, and falls back to a single model
// where a stage lacks support. SINGLE_MODEL means that only row 0 was written, kOk that all nine
// rows were. Once the first cell models exist, pairs is narrowed to those they explain, and stays
// so even if a later stage falls back.
int fit_cells(PointPairs& pairs, ivx::Size image_size, ivx::Mat& layer) {
  const auto write = [&](int cell, const Model& model) {
    std::copy_n(model.val, kModelValues, layer.ptr<double>(cell));
  };
  const auto single = [&](const Model& model) {
    write(0, model);
    return SINGLE_MODEL;
  };

  const std::optional<Fit> dominant = fit_pairs(kAffineModel, pairs, kDominantMotion);
  if (!dominant || !is_plausible_for_frame(dominant->model)) return single(Model::eye());

  // A width of 1000 gives 344.8, so cells of 344 that span 1032.
  const CellGrid grid(kCoarseSide, {truncate_to_int(image_size.width * kCellShare),
                                    truncate_to_int(image_size.height * kCellShare)});
  const cv::Rect2f image({}, cv::Size2f(image_size));
  for (const ivx::Point2f point : dominant->inliers.from) {
    // Truncation can leave the image's last pixels beyond the grid, so a point is refused only
    // when it lies outside both.
    if (!image.contains(point) && !grid.covers(point)) return kInvalidArgument;
  }
  // With 49 pairs the nine cells would average fewer than six each. The closer fit starts again
  // from all pairs, not from the dominant inliers.
  if (dominant->inliers.size() < kMinInliersForCells) {
    const std::optional<Fit> closer = fit_pairs(kAffineModel, pairs, kTight);
    return single(closer ? closer->model : dominant->model);
  }

  const std::optional<CellModels> first =
      first_models(grid.group(dominant->inliers.from, dominant->inliers.to));
  if (!first) return single(dominant->model);
  // Tests the full list, so a pair that the dominant affine motion rejected can return if a cell's
  // homography explains it.
  pairs = explained_by_any(*first, pairs);
  if (pairs.size() < kMinExplainedPairs) return single(dominant->model);
  // Stands in for each cell that has too few pairs or no plausible homography of its own.
  const std::optional<Fit> whole = fit_pairs(kHomographyModel, pairs, kTight);
  if (!whole) return single(dominant->model);

  const std::vector<PointPairs> groups = grid.group(pairs.from, pairs.to);
  for (int cell = 0; cell < kCells; ++cell) {
    const std::optional<Fit> own = fit_cell(kHomographyModel, groups[cell], kTight);
    write(cell, own && is_plausible(own->model) ? own->model : whole->model);
  }
  return kOk;
}

}  // namespace

int Motion_Model_Optimization::pre_multi_optimize(Points& reference_points, Points& frame_points,
                                                  ivx::Mat& models, ivx::Size image_size) {
  if (reference_points.size() < kMinPairs || frame_points.size() != reference_points.size() ||
      !holds_layer(models, {kCoarseSide, kCoarseSide}, CV_64F)) {
    return kInvalidArgument;
  }
  // The points are moved out rather than copied, and handed back whatever the result, so the
  // caller sees the lists as fit_cells left them. The early return above leaves them untouched.
  PointPairs pairs{std::move(reference_points), std::move(frame_points)};
  const int result = guarded_with_watch([&] { return fit_cells(pairs, image_size, models); });
  reference_points = std::move(pairs.from);
  frame_points = std::move(pairs.to);
  return result;
}
