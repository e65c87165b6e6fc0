// Least squares through the singular value decomposition, with the bytes of
// cv::solve(DECOMP_SVD).
//
// An OpenCV built with LAPACK hands it every system of kLapackRows rows or more, behind scratch
// that it takes part-way through, and loses some when the heap fails in between. Such systems go to
// the same LAPACK routine here, on scratch that is all taken before it starts; smaller ones stay
// with OpenCV's own decomposition, whose scratch is scoped.
#pragma once

namespace velmora {

inline constexpr int kLapackRows = 25;
inline constexpr int kMostUnknowns = 6;

// Finds the x of `unknowns` values that brings a x closest to b. The matrix a of `rows` equations
// is stored by columns, and is overwritten. Returns false for a system that is not finite, with x
// unwritten; throws what OpenCV or the heap throws.
bool solve_least_squares(int rows, int unknowns, double* a, const double* b, double* x);

}  // namespace velmora
