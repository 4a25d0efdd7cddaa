#pragma once
// MediaWriter: writes one video file, one video stream at a fixed frame
// rate, fed with 24-bit bottom-up bitmaps (blue, green, red; rows padded as
// the caller likes), every frame compressed on its own as a key frame by the
// compressor of a four-character code (see the compressor table). The data
// goes to a hidden file beside the output, which close() finishes (trailer
// and index) and renames into place; the destructor does the same, so the
// frames written before a failure stay readable under the output's name, and
// two runs writing one output leave the whole file of one of them. A write
// that fails part way (a full disk) leaves the file cut back to its last
// whole frame and finished there. A run that ends before its first frame
// leaves no file, and an existing one of that name as it was.
//
// Every failure throws Exception. The message starts with the writer's text
// of what failed ("File open error", "File write error", "Compressor not
// available", "Compressor error", "Bad parameters", "Out of memory"); the
// path, the code or the system's or FFmpeg's reason follow after " : ".
#include "foundation/platform/sound_track.h"
#include "foundation/string.h"
#include "foundation/video_colour.h"
#include "media/compressor_back_end.h"
#include "media/compressor_table.h"

#include <cstdint>
#include <memory>

class MediaWriter
{
public:
    static constexpr const char defaultCompressor[] = "ulrg";

    MediaWriter();
    ~MediaWriter();
    MediaWriter(const MediaWriter&) = delete;
    MediaWriter& operator=(const MediaWriter&) = delete;

    // Starts the file named by the path text, in the container of its
    // extension (.avi, .mkv, .mov, .mp4, .nut; "-" is NUT on standard
    // output), with one video stream of width x height pixels whose time
    // base is exactly rateDenominator / rateNumerator seconds, one frame per
    // unit. An existing file of that name stays as it was until close(), and
    // after a failure of open(), which leaves the writer holding nothing.
    // With colour.hdr, the frames are 16-bit words (6 bytes a pixel) and
    // the compressor one of the HDR codes that fit the container.
    void open(const String& path, int width, int height, int rateNumerator, int rateDenominator,
              const String& compressor, const VideoColour& colour = {});

    // Appends one frame, compressed as a key frame: height rows of width
    // pixels, 3 bytes each (blue, green, red), the bottom row first, each row
    // `stride` bytes from the previous one.
    void writeFrame(const unsigned char* bits, int stride);

    // Frames appended so far.
    int frameCount() const;

    // The sound of the files opened from now on (none by default): a second
    // stream, written beside the frames as they come and cut where the last
    // frame ends (see SoundTrack).
    void setSound(const SoundRequest& sound) { _sound = sound; }

    // For encoding on other threads, while a file is open: a back end made
    // by compressorTable::makeBackEnd(compressor(), backEndSetup()) encodes
    // frames exactly as the writer's own, and where the compressor's frames
    // are independent (Compressor::framesIndependent()) each worker can have
    // its own. writePacket() appends one such frame's packet on the writer's
    // thread; the packets must come in frame order.
    const Compressor& compressor() const;
    const BackEndSetup& backEndSetup() const;
    void writePacket(const EncodedPacket& packet);

    // Drains the compressor, writes the trailer and the index, closes the
    // file and puts it in place; afterwards the writer holds nothing, also
    // when this fails (the file is then put in place with the whole frames
    // it has). Does nothing when no file is open. `complete` says that the
    // run has written all it meant to: a file without frames then stands
    // (a run of no fields gives a valid empty file); for a run cut short
    // (it failed, or was interrupted) such a file is removed, as is one of
    // which not even one frame could be kept, and the old file stays.
    void close(bool complete = true);

private:
    struct State;
    std::unique_ptr<State> _state;
    SoundRequest _sound;
};
