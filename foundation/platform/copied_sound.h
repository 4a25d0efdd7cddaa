#pragma once
// CopiedSound: the sound of an output file taken over from its source packet
// by packet, its data as it was, where that loses nothing: SoundTrack asks
// for one before the output is opened and encodes the sound itself where
// there is none. A sound is copied when the container takes its codec and
// neither end of the output cuts a packet: the output's start (the source's
// moment `startSeconds`) and its end (`endSeconds`, when the run knows it)
// each fall on a boundary between two packets, before the sound starts or
// after it ends. Packets wholly before the start or after the end are left
// out, those before the start only where each packet decodes on its own
// (PCM, FLAC); an encoder's priming (a packet whose samples are all
// skipped) just before the start is kept for the decoder. The packets' times are moved by
// the start into the output's time, so the sound keeps its place beside the
// pictures. Made, used and released on the thread that writes the file.
#include "foundation/platform/sound_track.h"

#include <memory>

class FFmpegMuxer;

class CopiedSound
{
public:
    // The copy of the request's sound into the muxer's container, whose
    // video stream is described and whose file is not open yet; null where
    // the sound cannot be copied (then nothing is added to the muxer).
    // Throws the failure to open the sound's file.
    static std::unique_ptr<CopiedSound> open(const SoundRequest& request, FFmpegMuxer& muxer);
    ~CopiedSound();
    CopiedSound(const CopiedSound&) = delete;
    CopiedSound& operator=(const CopiedSound&) = delete;

    // Writes the packets that start before `seconds` of the output.
    void writeUntil(double seconds);
    // The same up to the output's end at `seconds`, after which the sound
    // ends.
    void finish(double seconds);

private:
    struct State;
    explicit CopiedSound(std::unique_ptr<State> state);
    std::unique_ptr<State> _state;
};
