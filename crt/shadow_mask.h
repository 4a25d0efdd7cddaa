#pragma once
// The mask in front of the tube's phosphors: each colour channel's light
// leaves the screen only through its own stripes, slots or dots. The
// renderer builds it in prepare for the output size and applies it to the
// output image in linear light, after the vertical pass and its bleeding,
// before the picture is encoded. A tube made up for the light the mask
// takes with beam current: each channel's light is first raised by gain()
// (the inverse mean transmission), held at the full light a phosphor can
// give, and then multiplied by the transmission. Light up to the mean
// transmission keeps its brightness; above it the phosphors saturate.
//
// The gain comes after the bleeding, not before it: the bleeding carries
// every overload along a whole row or column until it is absorbed, and
// raised four- to sixfold, the saturated colours of an ordinary picture
// (colour bars, a bright sky) would flood their neighbours for hundreds of
// pixels. A phosphor's saturation stays where it is.
//
// Geometry, with p the triad pitch (maskSize) in output pixels; each
// output pixel takes the pattern's exact average over its own area:
// - aperture grille: vertical stripes of red, green and blue, each p/4 wide
//   and centred at p/6, p/2 and 5p/6 of the triad, with black guard bands of
//   p/12 between them. Mean transmission 1/4 per channel.
// - slot mask: the grille's stripes cut into slots 0.8p tall by bridges
//   0.2p tall (vertical period p); every other triad is shifted by half a
//   period. Mean transmission 1/5.
// - delta mask: round dots p/2 across on a triangular lattice, neighbours
//   2p/3 apart, rows p/sqrt(3) apart, each row shifted p/3 against the one
//   above; every red, green and blue neighbour trio is a triad, and the
//   triads repeat every p across. Mean transmission pi sqrt(3)/32, about
//   0.170.

#include "crt/float_image.h"
#include "foundation/processor_features.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class ShadowMask
{
public:
    enum Kind {
        none = 0,
        apertureGrille = 1,
        slotMask = 2,
        deltaMask = 3,
    };

    // The checks of the mask and maskSize settings; each throws an
    // Exception that names the setting and its allowed values.

    // The fraction of a channel's light that a mask kind lets through
    // (1 for none or an unknown kind).
    static double meanTransmission(int kind);
    // The pitch of a typical 19-inch consumer tube, in output pixels, for a
    // picture whose visible width (without overscan) is visibleWidth pixels.
    static double typicalPitch(double visibleWidth);

    // Builds the transmission of every output pixel; a pitch that is not
    // positive means the typical pitch. Does nothing when nothing changed
    // but the kernels, which it takes from the vector level now. Masks of
    // the same kind, pitch and size share one table, on any thread: the
    // tables never change once built, and building a delta mask's takes
    // longer than rendering a field.
    void build(int kind, float pitch, int width, int height, float visibleWidth);

    bool active() const { return _kind != none; }
    // What the light is raised by before the mask: 1 / mean transmission.
    float gain() const;
    // The pitch in use, in output pixels.
    double pitch() const { return _pitch; }

    // For HDR output: the phosphors take the raised beam without
    // saturating (the display's peak holds the light instead), so floats
    // become gain x min(1, light) x transmission.
    void setHeadroom(bool headroom) { _headroom = headroom; }

    // Floats first .. end - 1 of every row of image (an output image of the
    // built size) become min(1, gain x light) x transmission.
    void apply(FloatImage& image, std::ptrdiff_t first, std::ptrdiff_t end) const;

    // The kernels of one vector level: the mask over floats first up to end
    // of one output row, one call per row. Each float becomes min(1, raised
    // x light) x its transmission, the minimum written as the select that
    // vector minimums make of it (NaN light gives 1), and every product in
    // the same order at every level.
    struct Kernels
    {
        void (*dots)(float* row, const std::uint16_t* dots, float raised, std::ptrdiff_t first, std::ptrdiff_t end);
        void (*stripes)(float* row, const float* even, const float* odd, float evenPart, float oddPart, float raised,
                        std::ptrdiff_t first, std::ptrdiff_t end);
    };
    static Kernels kernelsFor(VectorLevel level);

private:
    // A delta mask's transmission is kept in steps of 1/65535.
    static constexpr float dotSteps = 65535.0f;

    static void dots_scalar(float* row, const std::uint16_t* dots, float raised, std::ptrdiff_t first,
                            std::ptrdiff_t end);
    static void dots_avx2(float* row, const std::uint16_t* dots, float raised, std::ptrdiff_t first,
                          std::ptrdiff_t end);
    static void stripes_scalar(float* row, const float* even, const float* odd, float evenPart, float oddPart,
                               float raised, std::ptrdiff_t first, std::ptrdiff_t end);
    static void stripes_avx2(float* row, const float* even, const float* odd, float evenPart, float oddPart,
                             float raised, std::ptrdiff_t first, std::ptrdiff_t end);

    struct Tables
    {
        // Grille and slot mask: the transmission of output float f of row y
        // is across[f] x down[2y] + across[rowFloats + f] x down[2y + 1],
        // the even and the odd triads' parts.
        std::vector<float> across;
        std::vector<float> down;
        // Delta mask: per output float, the transmission in 16-bit steps.
        std::vector<std::uint16_t> dots;
    };

    std::shared_ptr<const Tables> sharedTables() const;
    void buildGrille(Tables& tables) const;
    void buildSlots(Tables& tables) const;
    void buildDots(Tables& tables) const;

    int _kind = none;
    bool _headroom = false;
    double _pitch = 0.0;
    float _requestedPitch = -1.0f;
    float _visibleWidth = 0.0f;
    int _width = 0;
    int _height = 0;
    std::ptrdiff_t _rowFloats = 0; // floats of an output row, padding included
    std::shared_ptr<const Tables> _tables;
    Kernels _kernels = kernelsFor(VectorLevel::scalar);
};
