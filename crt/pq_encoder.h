#pragma once
// Encodes the renderer's output image for HDR output: linear light in the
// picture's own (BT.709, sRGB) primaries, 1 being paper white, becomes
// absolute luminance (paperWhite cd/m² for 1), is converted to BT.2020
// primaries, held at the peak luminance and coded by the perceptual
// quantiser (SMPTE ST 2084) into 10-bit codes. The codes go into a
// bottom-up bitmap of 16-bit little-endian words, blue, green and red, each
// 10-bit code repeated into the word's low bits so that any conversion to
// 10 bits, truncating or rounding, gives the code back.
#include "crt/float_image.h"
#include "crt/picture_composer.h"

#include <cstdint>
#include <vector>

class PQEncoder
{
public:
    PQEncoder(double paperWhite, double peakLuminance);

    // The 10-bit code of an absolute luminance in cd/m² (0 to 10000).
    static int code(double luminance);
    // The luminance that a 10-bit code stands for.
    static double luminance(int code);

    // Output row y (0 at the top) into bitmap row height - 1 - y, 6 bytes a
    // pixel; clipped to both sizes.
    void encodeFrame(const FloatImage& output, const Bitmap& bitmap) const;

private:
    double _paperWhite;
    double _peak;
    // Codes of luminances from 0 to the peak, in even steps of the fourth
    // root of the luminance, for a lookup with linear interpolation.
    std::vector<float> _curve;
    float _relative = 0.0f; // linear light 1 relative to the peak
};
