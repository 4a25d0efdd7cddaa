#pragma once
// How a video becomes fields of the composite signal: which frame each
// field shows (the timing) and how the picture is placed in the 768 x 486
// samples of the active picture (the fit). Both programs take them as the
// settings `timing` and `fit`; cvencode by default shows every frame as one
// field at the top left, as a frame grabber would, and cvdecode, reading a
// video, keeps its time and its whole picture.
#include "foundation/string.h"

enum class FieldTiming {
    frames, // one field per frame
    time, // each field shows the frame on screen at its time, 1001/60000 s apart
    fields, // each field of an interlaced frame in a field of its own, in the frame's order
};

enum class PictureFit {
    none, // the top-left 768 x 486 pixels, padded with black
    fit, // the whole picture, its aspect kept, with black bars
    fill, // the area covered, its aspect kept, the overhang cut
};

struct VideoSettings
{
    FieldTiming timing = FieldTiming::frames;
    PictureFit fit = PictureFit::none;

    // The settings' names in the order of their values, for messages and listings.
    static constexpr const char* timingNames = "frames, time or fields";
    static constexpr const char* fitNames = "none, fit or fill";

    // The value of the setting `timing` or `fit` written as its name;
    // anything else fails with "The setting timing must be frames, time or
    // fields." (or the same for fit).
    static FieldTiming parseTiming(const String& text);
    static PictureFit parseFit(const String& text);
    static String name(FieldTiming timing);
    static String name(PictureFit fit);
};
