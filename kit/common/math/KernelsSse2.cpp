// The SSE2 build of the kernels: the x86-64 baseline, Eigen under a namespace of its own.
#ifdef __AVX__
#error "this source must be compiled for the x86-64 baseline"
#endif
#define Eigen SSE2_Eig
#define KERNEL_NS common_sse2
#define KERNEL_SUFFIX _sse2
#include "math/KernelsImpl.h"
