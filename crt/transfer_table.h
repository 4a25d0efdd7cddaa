#pragma once
// The sRGB transfer table of cvdecode. The decoder produces 8-bit sRGB codes;
// the renderer works in linear light; the AVI frame wants 8-bit sRGB again.
// The table converts both ways: 256 floats from code to light, and 6590 bytes
// from light (quantised in steps of 1/6589.2) back to code. It is built once
// per run by the driver.

#include <array>
#include <cstdint>

class TransferTable
{
public:
    static constexpr int encodingSize = 6590;
    static constexpr float encodingSteps = 6589.2f; // encoding entries per unit of light

    // With showClipping, codes 0 and 255 decode inverted (black as full light,
    // white as none) so that clipped pixels stand out in the picture.
    explicit TransferTable(bool showClipping = false) { build(showClipping); }

    float decode(std::uint8_t code) const { return _decoding[code]; }
    std::uint8_t encode(float light) const { return _encoding[encodingIndex(light)]; }

    static int encodingIndex(float light);

    const std::array<float, 256>& decoding() const { return _decoding; }
    const std::array<std::uint8_t, encodingSize>& encoding() const { return _encoding; }

private:
    void build(bool showClipping);

    std::array<float, 256> _decoding{};
    std::array<std::uint8_t, encodingSize> _encoding{};
};
