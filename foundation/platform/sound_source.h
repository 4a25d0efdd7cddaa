#pragma once
// The file a sound is taken from, opened as the media layer opens every
// input (a local file only, a capture's raw sound read as what it is), for
// both ways of writing the sound: encoded by SoundTrack or copied by
// CopiedSound. Failures throw Exception: "Opening file " + path + " : " +
// FFmpeg's reason.
#include "foundation/platform/sound_track.h"

#include <memory>
#include <string>

extern "C" {
#include <libavformat/avformat.h>
}

namespace soundSource {

struct InputCloser
{
    void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
using Input = std::unique_ptr<AVFormatContext, InputCloser>;

// The analogue sound of a capture as its decoder writes it.
constexpr int rawPcmRate = 44100;

Input open(const SoundRequest& request);
// The index of the first audio stream, -1 for none.
int firstAudioStream(const AVFormatContext& input);
[[noreturn]] void failOpening(const std::string& path, int code);

} // namespace soundSource
