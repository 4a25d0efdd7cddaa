/*
 * Builds the media layer's exceptions, joining step, context and FFmpeg's reason with " : ", and
 * silences FFmpeg's log.
 */
#include "foundation/platform/ffmpeg_support.h"

#include "foundation/exception.h"

#include <cerrno>

extern "C" {
#include <libavutil/error.h>
#include <libavutil/log.h>
}

namespace ffmpeg {

void keepQuiet()
{
    // The static's initialiser runs once, even with several threads calling.
    static const bool quiet = [] {
        av_log_set_level(AV_LOG_QUIET);
        return true;
    }();
    (void)quiet;
}

std::string errorText(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    // av_strerror can fail yet leave a generic text, which is kept.
    if (av_strerror(code, text, sizeof text) < 0 && text[0] == 0)
        return "Error code " + std::to_string(code);
    return text;
}

void fail(const std::string& what, const std::string& context, int code)
{
    std::string message = code == AVERROR(ENOMEM) ? "Out of memory" : what;
    if (!context.empty())
        message += " : " + context;
    // A code of 0 adds no reason.
    if (code < 0)
        message += " : " + errorText(code);
    throw Exception(String(std::string_view(message)));
}

} // namespace ffmpeg
