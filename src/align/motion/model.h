// What the fits make of point pairs: 3 x 3 maps from the first point to the second.
#pragma once

#include <algorithm>
#include <cstdint>

#include "align/points.h"
#include "kpr/core/matrix.h"
#include "platform/result.h"

namespace velmora {

// The values of Motion_Model_Optimization::model_type.
inline constexpr int kAffineModel = 1;
inline constexpr int kHomographyModel = 2;

// The result of a robust fit that found no consensus. It never leaves the alignment.
inline constexpr int kNoModel = 5;

using Model = cv::Matx33d;
inline constexpr int kModelValues = 9;

// A matrix over the model's own values.
inline ivx::Mat matrix_of(Model& model) { return ivx::Mat(model, false); }

// The model in a 3 x 3 matrix of doubles.
inline Model model_in(const ivx::Mat& matrix) {
  Model model;
  for (int row = 0; row < 3; ++row) std::copy_n(matrix.ptr<double>(row), 3, &model(row, 0));
  return model;
}

// Makes `matrix` the 3 x 3 model: of floats if it held floats, else of doubles.
[[nodiscard]] inline bool store_model(const Model& model, ivx::Mat& matrix) {
  const bool single = matrix.depth() == CV_32F;
  if (!create_matrix(matrix, {3, 3}, single ? CV_32F : CV_64F)) return false;
  for (int row = 0; row < 3; ++row) {
    if (single) {
      std::copy_n(&model(row, 0), 3, matrix.ptr<float>(row));
    } else {
      std::copy_n(&model(row, 0), 3, matrix.ptr<double>(row));
    }
  }
  return true;
}

// Gives every block of a grid, one row of nine floats each, the same model.
inline void fill_blocks(ivx::Mat& blocks, const Model& model) {
  for (int i = 0; i < blocks.rows; ++i) std::copy_n(model.val, kModelValues, blocks.ptr<float>(i));
}

}  // namespace velmora
