#pragma once
// What the processor the program runs on can do beyond the baseline the
// program is built for, for the kernels that keep a wider copy of their
// loops. Asked once; the answer is kept.

// Whether the processor has AVX2 (never on targets other than x86-64).
bool processorHasAvx2();

// Where the processor has more than the baseline, the compiler makes a second
// copy of a function for it and the loader picks one: wider vectors (AVX2)
// for loops it vectorises, and BMI2's shifts for bit writing. Not under
// ThreadSanitizer: the loader picks the copy before the sanitizer's runtime
// is up, and the picking code is instrumented.
#if defined(__GNUC__) && defined(__x86_64__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__)
#define WIDE_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#define BIT_SHIFT_CLONES __attribute__((target_clones("bmi2", "default")))
#else
#define WIDE_VECTOR_CLONES
#define BIT_SHIFT_CLONES
#endif
