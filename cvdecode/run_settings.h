#pragma once
// Every setting of one cvdecode run as plain values. The program reads the
// configuration into this record once; the run, the decoder and the
// renderers only ever see the record. A new record holds every setting's
// default, taken from the settings table, where each member's type,
// default, check and meaning are written.
#include "foundation/string.h"

#include <array>

// A pair setting, x then y: the configuration language's (Double, Double).
using SettingPair = std::array<double, 2>;

struct RunSettings
{
    RunSettings();

    String inputNTSC;
    double contrast;
    double brightness;
    double saturation;
    double hue;
    bool showClipping;
    double chromaBandwidth;
    double lumaBandwidth;
    double rollOff;
    double lobes;
    double aspectRatio;
    double scanlineWidth;
    int scanlineProfile;
    int horizontalProfile;
    int scanlineBleeding;
    int horizontalBleeding;
    double zoom;
    double horizontalRollOff;
    double verticalRollOff;
    double horizontalLobes;
    double verticalLobes;
    double subPixelSeparation;
    int phosphor;
    int mask;
    double maskSize;
    double overscan;
    int combFilter;
    String fftWisdom;
    String compressor;
    int threads;
    int firstField;
    int fieldCount;
    String output;
    int tube;
    String chroma;
    int dropouts;
    double curvature;
    int curvatureShape;
    double cornerRadius;
    double vignette;
    SettingPair redConvergence;
    SettingPair blueConvergence;
    double halation;
    double diffusion;
    int hdr;
    double peakLuminance;
    double paperWhite;
    String timing;
    String fit;
    String audio;
};
