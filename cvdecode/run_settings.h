#pragma once
// Every setting of one cvdecode run as plain values, with the defaults the
// program declares. The program reads the configuration into this record
// once; the run, the decoder and the renderers only ever see the record.
// The order is the order in which the settings are declared.
#include "foundation/string.h"

struct RunSettings
{
    String inputNTSC;                         // composite sample file
    String output;                            // output file; empty: inputNTSC + ".avi"
    double contrast = 100;                    // luma gain in percent
    double brightness = 0;                    // level offset
    double saturation = 100;                  // chroma gain in percent
    double hue = 0;                           // degrees added to the demodulation angle
    bool showClipping = false;                // codes 0 and 255 decode inverted
    double chromaBandwidth = 1;               // chroma low-pass bandwidth
    double lumaBandwidth = 1;                 // luma low-pass bandwidth
    double rollOff = 0;                       // window of the decoder's kernels
    double lobes = 4;                         // length of the decoder's kernels
    double aspectRatio = 0.8333333333333334;  // horizontal scale relative to the vertical one
    double scanlineWidth = 0.5;               // beam width across scanlines
    int scanlineProfile = 0;                  // beam profile across scanlines
    int horizontalProfile = 0;                // beam profile along the scanline
    int scanlineBleeding = 2;                 // bleeding across scanlines
    int horizontalBleeding = 2;               // bleeding along the scanline
    double zoom = 2;                          // output pixels per scanline
    double horizontalRollOff = 0;             // window of the horizontal kernel
    double verticalRollOff = 0;               // window of the vertical kernel
    double horizontalLobes = 4;               // length of the horizontal kernel
    double verticalLobes = 4;                 // length of the vertical kernel
    double subPixelSeparation = 1;            // spacing of the colour sub-pixels
    int phosphor = 0;                         // kept by the renderers, no effect yet
    int mask = 0;                             // kept by the renderers, no effect yet
    double maskSize = 0;                      // kept by the renderers, no effect yet
    double overscan = 0.1;                    // fraction of the active area shown beyond each edge
    int combFilter = 0;                       // 0 none, 1 two-line comb, 2 three-line comb
    String fftWisdom = "wisdom";              // FFT wisdom, relative to the configuration file
    String compressor = "ulrg";               // four-character code of the AVI compressor
};
