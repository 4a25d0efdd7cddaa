#include "foundation/colour_space.h"

#include <cmath>

namespace {

using Triple = ColourSpaceBody::Triple;

// The sRGB transfer curve per channel: encoded 0-1 to linear light and back.
float decodeSRGB(float c)
{
    if (c <= 0.04045f)
        return c / 12.92f;
    return std::pow((c + 0.055f) / 1.055f, 2.4f);
}

float encodeSRGB(float c)
{
    if (c <= 0.0031308f)
        return 12.92f * c;
    return 1.055f * std::pow(c, 1.0f / 2.4f) - 0.055f;
}

// Linear RGB to XYZ on the 0-100 scale, as CIELAB and CIELUV take it.
Triple xyz100(const Triple& c)
{
    return Triple(41.24f * c.x + 35.76f * c.y + 18.05f * c.z, 21.26f * c.x + 71.52f * c.y + 7.22f * c.z,
                  1.93f * c.x + 11.92f * c.y + 95.05f * c.z);
}

// The CIELAB companding function and its inverse; the straight segment
// below (6/29)^3 keeps the slope finite near black.
float labF(float t)
{
    if (t > 0.008856452f)
        return std::cbrt(t);
    return 7.787036f * t + 0.13793103f;
}

float labG(float s)
{
    if (s > 0.20689656f)
        return s * s * s;
    return 3.0f * 0.20689656f * 0.20689656f * (s - 0.13793103f);
}

constexpr float whiteX = 95.047f;
constexpr float whiteY = 100.0f;
constexpr float whiteZ = 108.883f;

// Reference chromaticity of the D65 white in the CIE 1976 UCS diagram.
constexpr float whiteU = 0.2105f;
constexpr float whiteV = 0.4737f;

} // namespace

Triple RGBColourSpaceBody::fromSRGB(const Triple& srgb) const
{
    return Triple(decodeSRGB(srgb.x / 256.0f), decodeSRGB(srgb.y / 256.0f), decodeSRGB(srgb.z / 256.0f));
}

Triple RGBColourSpaceBody::toSRGB(const Triple& linear) const
{
    return Triple(encodeSRGB(linear.x) * 256.0f, encodeSRGB(linear.y) * 256.0f, encodeSRGB(linear.z) * 256.0f);
}

template <class T> Triple XYZColourSpaceBodyT<T>::fromLinear(const Triple& c) const
{
    return Triple(0.4124f * c.x + 0.3576f * c.y + 0.1805f * c.z, 0.2126f * c.x + 0.7152f * c.y + 0.0722f * c.z,
                  0.0193f * c.x + 0.1192f * c.y + 0.9505f * c.z);
}

template <class T> Triple XYZColourSpaceBodyT<T>::toLinear(const Triple& c) const
{
    return Triple(3.2406f * c.x - 1.5372f * c.y - 0.4986f * c.z, -0.9689f * c.x + 1.8758f * c.y + 0.0415f * c.z,
                  0.0557f * c.x - 0.2040f * c.y + 1.0570f * c.z);
}

template <class T> Triple LABColourSpaceBodyT<T>::fromLinear(const Triple& linear) const
{
    const Triple xyz = xyz100(linear);
    const float fx = labF(xyz.x / whiteX);
    const float fy = labF(xyz.y / whiteY);
    const float fz = labF(xyz.z / whiteZ);
    return Triple(116.0f * fy - 16.0f, 500.0f * (fx - fy), 200.0f * (fy - fz));
}

template <class T> Triple LABColourSpaceBodyT<T>::toLinear(const Triple& lab) const
{
    const float fy = (lab.x + 16.0f) / 116.0f;
    const float fx = fy + lab.y / 500.0f;
    const float fz = fy - lab.z / 200.0f;
    return xyzColourSpace.toLinear(Triple(0.95047f * labG(fx), labG(fy), 1.08883f * labG(fz)));
}

template <class T> Triple LUVColourSpaceBodyT<T>::fromLinear(const Triple& linear) const
{
    const Triple xyz = xyz100(linear);
    const float y = xyz.y / 100.0f;
    const float l = y <= 0.008856452f ? y / 0.0011070565f : 116.0f * std::cbrt(y) - 16.0f;
    const float d = xyz.x + 15.0f * xyz.y + 3.0f * xyz.z;
    if (d >= 0.00001f)
        return Triple(l, 13.0f * l * (4.0f * xyz.x / d - whiteU), 13.0f * l * (9.0f * xyz.y / d - whiteV));
    // No light at all: the chromaticity is taken as u' = 4, v' = 0.6.
    return Triple(l, 13.0f * l * 3.7895f, 13.0f * l * 0.12630004f);
}

template <class T> Triple LUVColourSpaceBodyT<T>::toLinear(const Triple& luv) const
{
    const float l = luv.x;
    // Zero lightness is black whatever u and v say (the chromaticity would be
    // a division by zero).
    if (l == 0.0f)
        return Triple(0.0f, 0.0f, 0.0f);
    const float vPrime = luv.z / (13.0f * l) + whiteV;
    if (vPrime < 0.00001f)
        return Triple(0.0f, 0.0f, 0.0f);
    const float uPrime = luv.y / (13.0f * l) + whiteU;
    const float cube = 0.10344828f * 0.10344828f * 0.10344828f;
    const float fy = (l + 16.0f) / 116.0f;
    const float y = l <= 8.0f ? l * cube : fy * fy * fy;
    const float x = 9.0f * uPrime * y / (4.0f * vPrime);
    const float z = (12.0f - 3.0f * uPrime - 20.0f * vPrime) * y / (4.0f * vPrime);
    return xyzColourSpace.toLinear(Triple(x, y, z));
}

template class XYZColourSpaceBodyT<void>;
template class LABColourSpaceBodyT<void>;
template class LUVColourSpaceBodyT<void>;
