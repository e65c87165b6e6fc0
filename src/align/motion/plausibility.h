// Telling a model that a shaking hand can cause from a failed fit.
#pragma once

#include <optional>

#include "align/motion/model.h"

// 1 when a 3 x 3 model of doubles scales areas by 0.98 to 1.05 and shears by at most 2 degrees.
VELMORA_API int IsGoodHomo(const ivx::Mat& model);

// A looser test: areas by 0.95 to 1.05, and a signed shear factor of at most 2.
VELMORA_API int IsGoodHomo_2(const ivx::Mat& model);

// Householder decomposition of a row-major n x n matrix, so that Qt A = R, with Qt orthogonal and
// R upper triangular. Returns 1 when A is singular.
VELMORA_API int myqrdcmp(const double* A, int n, double* Qt, double* R);

namespace velmora {

inline bool is_plausible(Model model) { return IsGoodHomo(matrix_of(model)); }

// The same for a whole frame's model, which also must not move it by more than 200 pixels.
bool is_plausible_for_frame(const Model& model);

// The least-squares model of the type, or else the affine one, or nothing if neither is plausible.
std::optional<Model> plausible_fit(const PointPairs& pairs, int model_type);

}  // namespace velmora
