/*
 * Opens a source for demuxing and picks its audio stream. open() returns an owning Input with its
 * streams already probed, so firstAudioStream() can look at codec types straight away; failures at
 * either step leave through failOpening().
 */
#include "foundation/platform/sound_source.h"

#include "foundation/exception.h"
#include "foundation/platform/ffmpeg_support.h"

#include <string_view>

extern "C" {
#include <libavutil/dict.h>
}

namespace soundSource {

void failOpening(const std::string& path, int code)
{
    throw Exception(String(std::string_view("Opening file " + path + " : " + ffmpeg::errorText(code))));
}

// Always a local file, as the video reader opens it; a raw capture sound is
// read as what it is, whatever its extension says.
Input open(const SoundRequest& request)
{
    AVFormatContext* raw = nullptr;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    const AVInputFormat* format = nullptr;
    if (request.rawPcm) {
        format = av_find_input_format("s16le");
        av_dict_set_int(&options, "sample_rate", rawPcmRate, 0);
        av_dict_set(&options, "ch_layout", "stereo", 0);
    }
    // The "file:" prefix keeps a name containing a colon from being read as a protocol. FFmpeg
    // frees the context itself when opening fails, so `raw` gets an owner only after the check.
    const int opened = avformat_open_input(&raw, ("file:" + request.path).c_str(), format, &options);
    av_dict_free(&options);
    if (opened < 0)
        failOpening(request.path, opened);
    Input input(raw);
    // Headerless formats may reveal their streams only by reading packets.
    if (int err = avformat_find_stream_info(input.get(), nullptr); err < 0)
        failOpening(request.path, err);
    return input;
}

int firstAudioStream(const AVFormatContext& input)
{
    for (unsigned i = 0; i < input.nb_streams; ++i)
        if (input.streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO)
            return static_cast<int>(i);
    return -1;
}

} // namespace soundSource
