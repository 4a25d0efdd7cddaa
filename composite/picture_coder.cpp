/*
 * Turns rows of red, green, blue pixels into composite sample codes. The constructor picks a
 * kernel for the processor's vector level and fills the tables; encode() lets the kernel code the
 * whole groups at the front of a run and finishes the rest in plain code. Both parts read the same
 * weight table from the run's phase on, and they have to round alike, since the place where one
 * takes over from the other depends on the vector level.
 */
#include "composite/picture_coder.h"

#include "composite/composite_signal.h"

#include <cstdint>
#include <cstring>

namespace {

// Chroma weights by phase: -I, -Q, +I, +Q. Negating all three weights of a
// sum negates the rounded sum exactly, so y + (these sums) equals y - I,
// y - Q, I + y and Q + y bit for bit.
constexpr float chromaByPhase[4][3] = {{-0.595716f, 0.274453f, 0.321263f},
                                       {-0.211456f, 0.522591f, -0.311135f},
                                       {0.595716f, -0.274453f, -0.321263f},
                                       {0.211456f, -0.522591f, 0.311135f}};

} // namespace

int PictureCoder::encodeGroups_scalar(const unsigned char*, int, const float*, const float*, const float*,
                                      unsigned char*)
{
    // Zero pixels done makes encode() pass the whole run to the plain code.
    return 0;
}

PictureCoder::Kernels PictureCoder::kernelsFor(VectorLevel level)
{
    if constexpr (x86Vectors) {
        if (level == VectorLevel::avx2)
            return {encodeGroups_avx2};
        if (level == VectorLevel::sse2)
            return {encodeGroups_sse2};
    }
    return {encodeGroups_scalar};
}

PictureCoder::PictureCoder() : _kernels(kernelsFor(vectorLevel()))
{
    for (int v = 0; v < 256; ++v)
        _unitLevel[v] = static_cast<float>(v) / 255.0f;
    // The 8 elements beyond 768 leave room for a run that starts at phase 3, whose last sample
    // reads element 770.
    for (std::size_t k = 0; k < _chromaWeights[0].size(); ++k)
        for (int channel = 0; channel < 3; ++channel)
            _chromaWeights[channel][k] = chromaByPhase[k % 4][channel];
}

float PictureCoder::level(unsigned char red, unsigned char green, unsigned char blue, int n)
{
    const float r = static_cast<float>(red) / 255.0f;
    const float g = static_cast<float>(green) / 255.0f;
    const float b = static_cast<float>(blue) / 255.0f;
    // The order of the additions matters: float sums round at each step, so another grouping could
    // change the last bit and no longer match encode().
    const float y = (0.587f * g + 0.299f * r) + 0.114f * b;
    const float i = 0.595716f * r - 0.274453f * g - 0.321263f * b;
    const float q = 0.211456f * r - 0.522591f * g + 0.311135f * b;
    float s;
    switch (n) {
    case 0:
        s = y - i;
        break; // I axis, negative
    case 1:
        s = y - q;
        break; // Q axis, negative
    case 2:
        s = i + y;
        break;
    default:
        s = q + y;
        break;
    }
    // Full red at phase 0 has y = 0.299 and i = 0.595716, so s = -0.296716; with the span of 92.5
    // between black and white that is about -19.9 IRE, well below black.
    return s * composite::pictureIreSpan + composite::blackIre;
}

void PictureCoder::encode(const unsigned char* pixels, int count, int phase, unsigned char* output) const
{
    const int done = _kernels.encodeGroups(pixels, count, _chromaWeights[0].data() + phase,
                                           _chromaWeights[1].data() + phase, _chromaWeights[2].data() + phase, output);
    // done is a multiple of 4, so the rest starts at the same phase.
    encodeScalar(pixels + 3 * done, count - done, phase, output + done);
}

void PictureCoder::encodeScalar(const unsigned char* pixels, int count, int phase, unsigned char* output) const
{
    const float* chromaRed = _chromaWeights[0].data() + phase;
    const float* chromaGreen = _chromaWeights[1].data() + phase;
    const float* chromaBlue = _chromaWeights[2].data() + phase;
    // These hold one picture line, so count must not exceed composite::pictureWidth.
    float red[composite::pictureWidth], green[composite::pictureWidth], blue[composite::pictureWidth];
    for (int k = 0; k < count; ++k) {
        red[k] = _unitLevel[pixels[3 * k]];
        green[k] = _unitLevel[pixels[3 * k + 1]];
        blue[k] = _unitLevel[pixels[3 * k + 2]];
    }
    for (int k = 0; k < count; ++k) {
        const float y = (0.587f * green[k] + 0.299f * red[k]) + 0.114f * blue[k];
        const float c = (chromaRed[k] * red[k] + chromaGreen[k] * green[k]) + chromaBlue[k] * blue[k];
        output[k] = composite::sampleCode((y + c) * composite::pictureIreSpan + composite::blackIre);
    }
}
