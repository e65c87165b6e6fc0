// The product of small matrices.
#pragma once

#include "kpr/core/types.h"

// D = alpha op(A) op(B) + beta C, for square matrices of doubles of side 3 or 4. Flag 1 transposes
// A and flag 2 transposes B; C may be empty, and D may be an operand. For any other operands D gets
// the product's size and A's type but no values, after a report.
VELMORA_API void Gemm(ivx::InArr A, ivx::InArr B, double alpha, ivx::InArr C, double beta,
                      ivx::OutArr D, int flags);

// The same through pointers, of which C may be null.
VELMORA_API void GEMM(const ivx::Mat* A, const ivx::Mat* B, double alpha, const ivx::Mat* C,
                      double beta, ivx::Mat* D, int flags);
