#pragma once
// Windowed-sinc low-pass kernels for the decoder's frequency-domain filters.
// A kernel of 512 taps is laid out symmetrically around index 0 (tap i at i
// and at 512 - i), ready for a forward transform whose real part is then the
// filter's response; the caller divides by the returned normalising sum for
// unit gain at DC.

// sin(pi u) / (pi u), 1 at u = 0.
float sinc(float u);

// Writes the kernel sinc(i * rollOff / 4) * w * sinc(i * bandwidth) for
// |i| <= reach (0 beyond) into the 512 floats of `taps`, where w normalises
// the ideal low-pass by its integral. Returns tap 0 plus twice the taps 1 to
// 256 (tap 256 is stored once, being its own mirror, but counted twice).
float designLowPassKernel(float* taps, float bandwidth, float rollOff, float reach);
