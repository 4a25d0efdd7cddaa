#include "composite/composite_encoder.h"

#include "foundation/exception.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

using namespace composite;

namespace {

// Vertical timing: b = (a + 18342) mod 238875 is the position within the
// field's vertical interval, which starts 15 samples before the first
// equalizing pulse (at a = 220533 in the first field).
constexpr int verticalOffset = 18342;
constexpr int preEqualizingEnd = 2730; // 6 half lines of equalizing pulses
constexpr int verticalSyncEnd = 5460; // 6 serrated vertical-sync half lines
constexpr int postEqualizingEnd = 8190; // 6 half lines of equalizing pulses
constexpr int pictureStart = 18200; // after 11 blank lines
constexpr int halfLineOffset = 313; // b + 313 = a (mod 455)

// Pulse edges, in IRE: the falling edge from blanking to the sync tip and the
// rising edge back.
constexpr float syncTip = -40.0f;
constexpr float fallingEdge[3] = {-1.4285715f, -13.571428f, -30.714285f};
constexpr float risingEdge[3] = {-38.57143f, -26.428572f, -9.285715f};

// Burst envelope weights.
constexpr float burstRise[5] = {0.06666667f, 0.2173913f, 0.4f, 0.65217394f, 0.8666667f};
constexpr float burstFall[6] = {0.06666667f, 0.2173913f, 0.4f, 0.65217394f, 0.8f, 0.95652175f};

// The colour burst at subcarrier phase n: 20 IRE, 0.6333 of a quarter cycle
// away from the I axis.
float burst(int n)
{
    const float phase = static_cast<float>(n) + 3.6333334f;
    const float s = static_cast<float>(std::sin(static_cast<double>(phase) * std::numbers::pi * 0.5));
    return s * 40.0f * 0.5f;
}

// A blank line (and the part of a picture line after the picture) at position
// x: front porch, horizontal sync, breezeway, burst, back porch.
float lineLayoutLevel(int x, int n)
{
    if (x < 783)
        return 0.0f; // picture area and front porch
    if (x < 786)
        return fallingEdge[x - 783];
    if (x < 850)
        return syncTip; // 64 samples
    if (x < 853)
        return risingEdge[x - 850];
    if (x < 858)
        return 0.0f; // breezeway
    if (x < 863)
        return burst(n) * burstRise[x - 858];
    if (x < 894)
        return burst(n); // 31 samples at full amplitude
    if (x < 900) {
        const float b = burst(n);
        return b + (0.0f - b) * burstFall[x - 894];
    }
    return 0.0f; // back porch
}

// Half line with an equalizing pulse (30 samples), by half-line position q.
float equalizingLevel(int q)
{
    if (q < 328)
        return 0.0f;
    if (q < 331)
        return fallingEdge[q - 328];
    if (q < 361)
        return syncTip;
    if (q < 364)
        return risingEdge[q - 361];
    return 0.0f;
}

// Half line of the serrated vertical sync (a 64-sample serration at blanking),
// by half-line position q.
float verticalSyncLevel(int q)
{
    if (q < 261)
        return syncTip;
    if (q < 264)
        return risingEdge[q - 261];
    if (q < 328)
        return 0.0f;
    if (q < 331)
        return fallingEdge[q - 328];
    return syncTip;
}

// Interlace: the first and third fields take the odd rows from frame lines
// 0..242, the second and fourth the even rows from frame lines 262..504.
inline int pictureRow(int frameLine) { return frameLine < 245 ? 2 * frameLine + 1 : 2 * frameLine - 524; }

// Samples from vertical position b to the next change of the vertical timing.
int samplesToVerticalBoundary(int b)
{
    for (int boundary : {preEqualizingEnd, verticalSyncEnd, postEqualizingEnd, pictureStart})
        if (b < boundary)
            return boundary - b;
    return samplesPerField - b;
}

void requirePicture(const FrameBuffer& frame)
{
    if (frame.width() < pictureWidth || frame.height() < pictureHeight)
        throw Exception("Frame buffer smaller than the picture");
}

} // namespace

CompositeEncoder::CompositeEncoder()
{
    for (int x = 0; x < samplesPerLine; ++x) {
        _blankLine[0][x] = sampleCode(lineLayoutLevel(x, x % 4));
        _blankLine[1][x] = sampleCode(lineLayoutLevel(x, (x + 2) % 4));
        _equalizing[x] = sampleCode(equalizingLevel(x % samplesPerHalfLine));
        _verticalSync[x] = sampleCode(verticalSyncLevel(x % samplesPerHalfLine));
    }
}

float CompositeEncoder::sampleLevel(const FrameBuffer& frame, int a)
{
    requirePicture(frame);
    a = (a % samplesPerColourCycle + samplesPerColourCycle) % samplesPerColourCycle;
    const int x = a % samplesPerLine;
    const int n = a % 4;
    const int b = (a + verticalOffset) % samplesPerField;
    const int q = (b + halfLineOffset) % samplesPerHalfLine;
    const int l = (a % samplesPerFrame) / samplesPerLine;
    if (b >= pictureStart && x < pictureWidth) {
        const unsigned char* pixel = frame.row(pictureRow(l)) + 3 * x;
        return PictureCoder::level(pixel[0], pixel[1], pixel[2], n);
    }
    if (b >= postEqualizingEnd)
        return lineLayoutLevel(x, n);
    if (b >= preEqualizingEnd && b < verticalSyncEnd)
        return verticalSyncLevel(q);
    return equalizingLevel(q);
}

void CompositeEncoder::encodeField(const FrameBuffer& frame, int h, unsigned char* output) const
{
    requirePicture(frame);
    const int first = (h % fieldsPerColourCycle + fieldsPerColourCycle) % fieldsPerColourCycle * samplesPerField;
    int i = 0;
    while (i < samplesPerField) {
        // One run: part of one line within one part of the vertical timing.
        const int a = first + i;
        const int x = a % samplesPerLine;
        const int b = (a + verticalOffset) % samplesPerField;
        int count = std::min({samplesPerLine - x, samplesPerField - i, samplesToVerticalBoundary(b)});
        unsigned char* out = output + i;
        if (b >= pictureStart && x < pictureWidth) {
            count = std::min(count, pictureWidth - x);
            encodePictureRun(frame, a, count, out);
        } else if (b >= postEqualizingEnd) {
            const LineCodes& line = _blankLine[(a - x) % 4 / 2];
            std::memcpy(out, line.data() + x, count);
        } else if (b >= preEqualizingEnd && b < verticalSyncEnd) {
            std::memcpy(out, _verticalSync.data() + x, count); // x mod 455 is the half-line position
        } else {
            std::memcpy(out, _equalizing.data() + x, count);
        }
        i += count;
    }
}

void CompositeEncoder::encodePictureRun(const FrameBuffer& frame, int a, int count, unsigned char* output) const
{
    const int x = a % samplesPerLine;
    const unsigned char* pixels = frame.row(pictureRow((a % samplesPerFrame) / samplesPerLine)) + 3 * x;
    _picture.encode(pixels, count, a % 4, output);
}
