#pragma once
// SoundTrack: the sound of cvdecode's output file, taken from the first
// audio stream of a file (the input video itself, a file named by the
// setting audio, or the sound beside a capture). The media writer makes one
// per output file when a sound is asked for, on the thread that writes the
// file: it adds the sound's stream to the muxer before the file is opened,
// then after each frame writes the sound up to that frame's end, so the
// two streams interleave, and at the end cuts the sound where the last
// frame ends. The source's moment `startSeconds` is shown with the first
// frame: sound before it is dropped, a source that starts later is
// preceded by silence. The sound is copied packet by packet where the
// container takes its codec and neither end of the output cuts a packet
// (see CopiedSound); otherwise it is decoded and encoded for the container:
// PCM in AVI and MOV, FLAC in Matroska and NUT, AAC in MP4.
//
// Failures throw Exception naming the file: "Opening file " + path + " : "
// + FFmpeg's reason, "No audio stream in file " + path, "Cannot decode the
// sound of file " + path + " : " + reason.
#include <cstdint>
#include <memory>
#include <string>

// What sound a run asks for: plain data, made on one thread, used on another.
struct SoundRequest
{
    std::string path; // the file; empty: no sound
    bool rawPcm = false; // headerless signed 16-bit little-endian stereo at 44,100 Hz
    double startSeconds = 0; // the source's moment shown with the first frame
    double endSeconds = unknownEnd; // the source's moment where the last frame ends

    static constexpr double unknownEnd = -1;

    bool wanted() const { return !path.empty(); }
};

class CopiedSound;
class FFmpegMuxer;

class SoundTrack
{
public:
    // Whether the file has an audio stream; false also for a file that
    // cannot be opened.
    static bool hasAudio(const std::string& path);
    // Opens the request's file and finds its audio stream, or throws.
    static void check(const SoundRequest& request);

    // Opens the sound and adds its stream to the muxer, whose video stream
    // is described and whose file is not open yet.
    SoundTrack(const SoundRequest& request, FFmpegMuxer& muxer);
    ~SoundTrack();
    SoundTrack(const SoundTrack&) = delete;
    SoundTrack& operator=(const SoundTrack&) = delete;

    // Writes the sound up to `seconds` of the output (as far as the source
    // reaches), in whole frames of the encoder.
    void writeUntil(double seconds);
    // Writes the sound up to `seconds` exactly and ends the stream there.
    void finish(double seconds);

    // Whether the sound is copied as it was rather than encoded.
    bool copied() const;

private:
    struct State;
    std::unique_ptr<State> _state;
};
