// An output argument as a matrix to write to.
#pragma once

#include "kpr/core/matrix.h"

namespace velmora {

// create_output, and then the output's pixels. Empty where there are none to write.
inline cv::Mat output_matrix(ivx::OutArr output, cv::Size size, int type) {
  if (!create_output(output, size, type) || size.empty()) return {};
  const cv::Mat matrix = output.getMat();
  // A vector presents itself as a row, even when it was created as a column.
  return matrix.rows == size.height ? matrix : matrix.reshape(0, size.height);
}

}  // namespace velmora
