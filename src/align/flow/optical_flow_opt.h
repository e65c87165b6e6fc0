// Pyramidal Lucas-Kanade tracking of a prepared reference's points into one frame.
#pragma once

#include "align/flow/lk_tracker.h"
#include "kpr/core/types.h"

// prevImg is not used: the reference enters through its caches (see reference_pyramid.h), which
// were made for prevPts with this window and variant. nextImg is an 8-bit image of the reference's
// size, or a list that starts with one and lends its other elements as buffers for the levels.
//
// nextPts receives the positions, and holds the first guesses under OPTFLOW_USE_INITIAL_FLOW.
// status receives 1 for a tracked point and 0 for a lost one. err is optional; it receives the
// minimum eigenvalues under OPTFLOW_LK_GET_MIN_EIGENVALS, and no residuals. After the report of a
// failure that stops the tracking, no point counts as tracked.
VELMORA_API void OpticalFlowPyrLK_opt(ivx::InArr prevImg, ivx::InArr nextImg, ivx::InArr prevPts,
                                      ivx::OutArr nextPts, std::vector<ivx::Mat>& windowCache,
                                      std::vector<ivx::Mat>& gradientCache,
                                      std::vector<ivx::Mat>& matrixCache, float* det, float* minEig,
                                      ivx::OutArr status, ivx::OutArr err, ivx::Size winSize,
                                      int maxLevel, int variant, ivx::TermCriteria criteria,
                                      int flags, float minEigThreshold);
