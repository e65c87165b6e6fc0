// Fits that outliers do not sway: RANSAC, then least squares over its inliers.
#pragma once

#include <cstdint>

#include "align/motion/model.h"

// Fit the map from source to destination into `model`, a 3 x 3 matrix of doubles. The threshold is
// in pixels; 0 or less means 3. A mask that is not empty becomes a byte for each pair: 1 for an
// inlier, or for every pair when there is no model. They return 5, with the model untouched, when
// they find none, 2 with fewer sources than destinations, and 4 without memory.
VELMORA_API int ransac_homography_transform(const velmora::Points& source,
                                            const velmora::Points& destination, ivx::Mat& model,
                                            double threshold, ivx::Mat& mask);
VELMORA_API int ransac_affine_transform(const velmora::Points& source,
                                        const velmora::Points& destination, ivx::Mat& model,
                                        double threshold, ivx::Mat& mask);

// Of the first `count` points, moves those whose flag, at i * step, is set to the front, in order.
// Returns how many they are, and leaves it to the caller to shorten the list.
VELMORA_API int icvCompressPoints(velmora::Points& points, const uint8_t* flags, int step,
                                  int count);
