#pragma once
// What the processor the program runs on can do beyond the baseline the
// program is built for, for the kernels that keep a wider copy of their
// loops. Asked once; the answer is kept.

// Whether the processor has AVX2 (never on targets other than x86-64).
bool processorHasAvx2();
