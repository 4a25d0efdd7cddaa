#pragma once
// How the output's pixels are to be read: standard dynamic range (8-bit
// sRGB codes, as the programs always wrote) or high dynamic range, 10-bit
// codes of the perceptual quantiser (absolute luminance up to 10000
// cd/m²) on BT.2020 primaries. In HDR, light 1 of a channel shows at
// paperWhite cd/m², and no pixel is brighter than peakLuminance, which the
// stream also states as the mastering display's peak.
struct VideoColour
{
    bool hdr = false;
    double peakLuminance = 1000.0; // cd/m²
    double paperWhite = 200.0; // cd/m²

    bool operator==(const VideoColour&) const = default;
};
