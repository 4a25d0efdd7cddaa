// The block kernels compiled for eight-float vectors.
#include "composite/block_kernel_loops.h"

#if X86_VECTORS

namespace block_kernels {

namespace {

BLOCK_KERNEL_COPIES(AVX2_KERNEL, _avx2)

} // namespace

const Kernels kernels_avx2 = copies_avx2;

} // namespace block_kernels

#endif
