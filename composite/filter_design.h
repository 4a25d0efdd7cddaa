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

// The chroma kernel: the low-pass above, adjusted so that each of its four
// phases modulo the subcarrier's period of 4 samples carries a quarter of the
// stored weight. The chroma signals are a flat level's samples with the
// subcarrier's signs: a flat level puts its whole value at the subcarrier
// frequency, and a flat colour its chroma on every other sample. A kernel cut
// off after a few lobes passes a little of both (about 1 % at the subcarrier
// with 4 lobes), which showed as a fixed pattern of the subcarrier's period
// on every flat area and moved the mean luma with the kernel's length. With
// the phases balanced the response is exactly 0 at the subcarrier frequency
// and at twice it, whatever the length and window. Only taps 0, 1 and 2 on
// either side change, by amounts of zero sum. Returns the normalising sum as
// designLowPassKernel does.
float designChromaKernel(float* taps, float bandwidth, float rollOff, float reach);
