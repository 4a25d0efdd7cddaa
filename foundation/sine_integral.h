#pragma once
// The sine integral Si(x) = integral of sin t / t from 0 to x, in single
// precision. Both the decoder's filter design and the CRT renderer's beam
// kernels are built from it.

float sineIntegral(float x);
