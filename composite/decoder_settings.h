#pragma once
// The decoder's picture controls as plain numbers, with their defaults. The
// program fills them from its settings once and hands them to the
// CompositeDecoder; nothing in the decoder reads the configuration itself.

struct DecoderSettings
{
    double contrast = 100; // luma gain in percent
    double brightness = 0; // level offset
    double saturation = 100; // chroma gain in percent
    double hue = 0; // degrees added to the demodulation angle
    double chromaBandwidth = 1; // chroma low-pass cut-off, in quarters of the subcarrier
    double lumaBandwidth = 1; // luma low-pass cut-off, in subcarrier frequencies
    double rollOff = 0; // sinc window over the filter kernels (0: none)
    double lobes = 4; // kernel length, in subcarrier cycles each side
    int combFilter = 0; // 0 none, 1 two-line, 2 three-line, 3 motion-adaptive comb
    int blocksPerLine = 2; // 448-pixel decoding blocks per line (set by the driver)
};
