// The AVX build of the kernels: compiled with AVX code generation (no AVX2, no FMA), Eigen
// under a namespace of its own.
#ifndef __AVX__
#error "this source must be compiled with -mavx"
#endif
#define Eigen AVX_Eig
#define KERNEL_NS common_avx
#define KERNEL_SUFFIX _avx
#include "math/KernelsImpl.h"
