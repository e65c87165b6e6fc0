// Random key points, for images in which a detector finds too few.
//
// Every call draws the same sequence from a generator of its own, so that a burst always gives the
// same photograph and the host's generators are left alone.
#pragma once

#include "kpr/core/types.h"

// Brings each of columns x rows cells of an 8-bit image up to its share of two thirds of `count`,
// and then the list up to `count`. A point outside the grid counts in the nearest cell. Returns 4
// without memory.
VELMORA_API int rand_key_points(ivx::Mat& image, ivx::KeyPointList& keypoints, int count,
                                int columns, int rows);

// Replaces the list with the `count` strongest, by their Sobel gradient, of twice as many
// candidates inside rect. Those in the image's first row or column stand at (0, 0), with response
// 0. A rect of less than 2 x 2 pixels gives none. Returns 4 without memory.
VELMORA_API int Get_Random_Feature_Point(ivx::Mat& image, ivx::KeyPointList& keypoints, int count,
                                         ivx::Rect rect);
