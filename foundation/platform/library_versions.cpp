/*
 * Builds the version texts by asking the linked libraries at run time. FFmpeg's parts report
 * packed numbers that are taken apart here, while FFTW supplies a ready text that only loses its
 * prefix.
 */
#include "foundation/platform/library_versions.h"

#include <cstring>

#include <fftw3.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libswscale/swscale.h>
}

namespace {

// A library version packed as FFmpeg packs it (major << 16 | minor << 8 | micro).
String libraryVersion(const char* name, unsigned version)
{
    // For example, 3936356 unpacks to 60.16.100. The shift binds tighter than the mask, so
    // `version >> 8 & 0xff` shifts first.
    return String(name) + " " + decimal(static_cast<int>(version >> 16)) + "."
        + decimal(static_cast<int>(version >> 8 & 0xff)) + "." + decimal(static_cast<int>(version & 0xff));
}

} // namespace

String ffmpegVersion()
{
    return String("FFmpeg ") + String(av_version_info()) + " (" + libraryVersion("libavformat", avformat_version())
        + ", " + libraryVersion("libavcodec", avcodec_version()) + ", "
        + libraryVersion("libswscale", swscale_version()) + ", " + libraryVersion("libavutil", avutil_version()) + ")";
}

String fftwVersion()
{
    const char* text = fftwf_version;
    static constexpr char prefix[] = "fftw-";
    // sizeof counts the terminating NUL, so 5 characters are compared and skipped. A text without
    // the prefix is kept whole.
    if (std::strncmp(text, prefix, sizeof prefix - 1) == 0)
        text += sizeof prefix - 1;
    return String("FFTW ") + String(text);
}
