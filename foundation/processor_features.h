#pragma once
// The vector level the kernels run at: plain floats, four-float vectors
// (SSE2, every x86-64 processor) or eight-float vectors (AVX2). Asked once
// per process of the processor, then capped by CV_VECTOR_LEVEL and by
// tests. Each stage picks its kernels from this level when it is built,
// never inside a hot call; every level gives bit-identical results.

#include <vector>

// X86_VECTORS is the one switch of the x86 kernels: where it is 0 (other
// processors, or a portable build that compiles only the plain paths) no
// intrinsic is compiled, and the level is always scalar.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && !defined(PORTABLE_KERNELS)
#define X86_VECTORS 1
// A function compiled for the eight-float level: AVX2 with the BMI2 shifts
// that every AVX2 processor has as well.
#define AVX2_KERNEL __attribute__((target("avx2,bmi,bmi2")))
#else
#define X86_VECTORS 0
#define AVX2_KERNEL
#endif

// The same switch for `if constexpr`: a stage's choice of kernels names its
// x86 kernels only in a branch that is discarded where there are none, so
// they need not exist there.
inline constexpr bool x86Vectors = X86_VECTORS != 0;

enum class VectorLevel { scalar, sse2, avx2 };

// The level of the processor, capped by CV_VECTOR_LEVEL (scalar, sse2 or
// avx2) and by capVectorLevel.
VectorLevel vectorLevel();

// Every level up to the processor's, ignoring the caps, lowest first.
std::vector<VectorLevel> processorVectorLevels();

// Caps the level from now on (for tests, which build a stage at each level);
// capping at avx2 lifts the cap.
void capVectorLevel(VectorLevel cap);

// What an x86 processor has: sse2, or avx2 where it has BMI2 as well.
// Compiled only where there are x86 vectors.
VectorLevel x86ProcessorLevel();

// "scalar", "sse2" or "avx2".
const char* vectorLevelName(VectorLevel level);
