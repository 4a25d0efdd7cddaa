#pragma once
// Colour spaces: converters of colour triples between sRGB (on a 0-256 scale),
// linear-light RGB (0-1), CIE XYZ (0-1), CIELAB and CIELUV. Each space is one
// stateless object that exists once per process (the `...ColourSpace`
// constants below). Every space converts from and to sRGB and linear RGB; the
// XYZ, CIELAB and CIELUV spaces pass their sRGB conversions through linear RGB.
#include "foundation/vector3.h"

class ColourSpaceBody
{
public:
    using Triple = Vector3<float>;

    constexpr ColourSpaceBody() = default;
    ColourSpaceBody(const ColourSpaceBody&) = delete;
    ColourSpaceBody& operator=(const ColourSpaceBody&) = delete;

    // sRGB-encoded red, green, blue on the 0-256 scale to this space.
    virtual Triple fromSRGB(const Triple& srgb) const = 0;
    // This space to sRGB-encoded red, green, blue on the 0-256 scale.
    virtual Triple toSRGB(const Triple& colour) const = 0;
    // Linear-light red, green, blue (0-1) to this space.
    virtual Triple fromLinear(const Triple& linear) const = 0;
    // This space to linear-light red, green, blue.
    virtual Triple toLinear(const Triple& colour) const = 0;

protected:
    ~ColourSpaceBody() = default;
};

// Linear-light RGB: the sRGB transfer curve lives here.
class RGBColourSpaceBody final : public ColourSpaceBody
{
public:
    constexpr RGBColourSpaceBody() = default;
    Triple fromSRGB(const Triple& srgb) const override;
    Triple toSRGB(const Triple& linear) const override;
    Triple fromLinear(const Triple& linear) const override { return linear; }
    Triple toLinear(const Triple& linear) const override { return linear; }
};

inline constexpr RGBColourSpaceBody rgbColourSpace;

// Spaces whose sRGB conversions go through linear RGB.
class LinearBasedColourSpaceBody : public ColourSpaceBody
{
public:
    Triple fromSRGB(const Triple& srgb) const final { return fromLinear(rgbColourSpace.fromSRGB(srgb)); }
    Triple toSRGB(const Triple& colour) const final { return rgbColourSpace.toSRGB(toLinear(colour)); }

protected:
    constexpr LinearBasedColourSpaceBody() = default;
    ~LinearBasedColourSpaceBody() = default;
};

// sRGB itself: the coordinates are the encoded values on the 0-256 scale.
template <class T> class SRGBColourSpaceBodyT final : public ColourSpaceBody
{
public:
    constexpr SRGBColourSpaceBodyT() = default;
    Triple fromSRGB(const Triple& srgb) const override { return srgb; }
    Triple toSRGB(const Triple& srgb) const override { return srgb; }
    Triple fromLinear(const Triple& linear) const override { return rgbColourSpace.toSRGB(linear); }
    Triple toLinear(const Triple& srgb) const override { return rgbColourSpace.fromSRGB(srgb); }
};

// CIE XYZ on the 0-1 scale (D65 white at Y = 1).
template <class T> class XYZColourSpaceBodyT final : public LinearBasedColourSpaceBody
{
public:
    constexpr XYZColourSpaceBodyT() = default;
    Triple fromLinear(const Triple& linear) const override;
    Triple toLinear(const Triple& xyz) const override;
};

// CIELAB (L, a, b) relative to the D65 white (95.047, 100, 108.883).
template <class T> class LABColourSpaceBodyT final : public LinearBasedColourSpaceBody
{
public:
    constexpr LABColourSpaceBodyT() = default;
    Triple fromLinear(const Triple& linear) const override;
    Triple toLinear(const Triple& lab) const override;
};

// CIELUV (L, u, v) with the D65 reference chromaticity u'n 0.2105, v'n 0.4737.
template <class T> class LUVColourSpaceBodyT final : public LinearBasedColourSpaceBody
{
public:
    constexpr LUVColourSpaceBodyT() = default;
    Triple fromLinear(const Triple& linear) const override;
    Triple toLinear(const Triple& luv) const override;
};

inline constexpr SRGBColourSpaceBodyT<void> srgbColourSpace;
inline constexpr XYZColourSpaceBodyT<void> xyzColourSpace;
inline constexpr LABColourSpaceBodyT<void> labColourSpace;
inline constexpr LUVColourSpaceBodyT<void> luvColourSpace;

extern template class XYZColourSpaceBodyT<void>;
extern template class LABColourSpaceBodyT<void>;
extern template class LUVColourSpaceBodyT<void>;
