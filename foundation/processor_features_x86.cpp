// What the x86 processor reports of its vectors.
#include "foundation/processor_features.h"

#if X86_VECTORS

VectorLevel x86ProcessorLevel()
{
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi2"))
        return VectorLevel::avx2;
    return VectorLevel::sse2;
}

#endif
