#pragma once
// Geometry and sample coding of a composite sample file: unsigned 8-bit
// samples at four times the colour subcarrier (4 samples per subcarrier cycle),
// 910 samples per line, 262.5 lines per field, and a subcarrier pattern that
// repeats after four fields.

namespace composite {

constexpr int samplesPerLine = 910; // 227.5 subcarrier cycles
constexpr int samplesPerHalfLine = 455;
constexpr int samplesPerField = 238875; // 262.5 lines
constexpr int samplesPerFrame = 477750; // 525 lines, two interlaced fields
constexpr int fieldsPerColourCycle = 4; // the subcarrier repeats after 955500 samples
constexpr int samplesPerColourCycle = samplesPerField * fieldsPerColourCycle;

// The visible part of the signal: 768 samples of each picture line, 486 rows.
constexpr int pictureWidth = 768;
constexpr int pictureHeight = 486;

// The decoder's black and white: code 70 (7.5 IRE, the picture's black) is
// output 0 and code 200 (100 IRE) full scale at unit contrast. A capture's
// own black and white levels are mapped onto these.
constexpr int blackCode = 70;
constexpr int whiteCode = 200;

// The encoder's picture levels in IRE: a picture level s (0 black, 1 white)
// is coded at blackIre + s x pictureIreSpan, so its black and white are the
// decoder's codes 70 and 200, as in a standard capture.
constexpr float blackIre = 7.5f;
constexpr float whiteIre = 100.0f;
constexpr float pictureIreSpan = whiteIre - blackIre; // 92.5 IRE

// A level in IRE as its code: 1.4 codes per IRE with blanking (0 IRE) at code
// 60, rounded to the nearest code. The product and sum are taken in double
// precision; every level the encoder makes codes to 4..244.
inline unsigned char sampleCode(float ire)
{
    return static_cast<unsigned char>(static_cast<int>(static_cast<double>(ire) * 1.4 + 60.49999));
}

} // namespace composite
