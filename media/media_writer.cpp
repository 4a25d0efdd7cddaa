/*
 * Carries frames from the caller through a back end and a muxer into one output. open() checks its
 * arguments, builds a whole State aside and installs it only when everything has succeeded.
 * writeFrame() has the back end encode a bitmap while writePacket() takes a packet encoded
 * elsewhere; both end in State::toFile and advance the frame count that times the sound. close()
 * takes the State away, then drains, finishes and commits in that order.
 */
#include "media/media_writer.h"

#include "foundation/exception.h"
#include "foundation/platform/ffmpeg_muxer.h"
#include "foundation/platform/replacing_file.h"
#include "media/compressor_table.h"
#include "media/output_container.h"

#include <climits>
#include <new>
#include <optional>
#include <string>

namespace {

[[noreturn]] void fail(const std::string& what, const std::string& detail)
{
    throw Exception(String(std::string_view(what + " : " + detail)));
}

std::string quotedCode(const String& code)
{
    std::string quoted(1, '"');
    quoted += code.view();
    quoted += '"';
    return quoted;
}

// The reference returned points into the static compressor table, so State can keep its address
// while the file is open.
const Compressor& chosenCompressor(const String& code, const OutputContainer& container)
{
    const Compressor* chosen = compressorTable::find(code);
    if (!chosen || !compressorTable::available(*chosen))
        fail("Compressor not available", quotedCode(code) + " is not one of " + compressorTable::availableCodes());
    if (!container.fits(code))
        fail("Compressor not available",
             quotedCode(code) + " does not fit "
                 + (container.isStandardOutput() ? std::string("NUT on standard output")
                                                 : std::string("a ") + container.extension + " file")
                 + "; the codes that fit are " + container.quotedCodes());
    return *chosen;
}

// HDR needs a 10-bit codec and a container that carries its colour.
const Compressor& chosenHdrCompressor(const String& code, const OutputContainer& container)
{
    const Compressor* chosen = compressorTable::findHdr(code);
    const std::string where = container.isStandardOutput() ? std::string("NUT on standard output")
                                                           : std::string("a ") + container.extension + " file";
    if (!chosen || !compressorTable::available(*chosen))
        fail("Compressor not available",
             quotedCode(code) + " cannot write HDR; with hdr 1 the compressor is one of "
                 + compressorTable::availableHdrCodes());
    // hdrCodes() is empty for .avi, .nut and standard output; the message then names the files
    // that do take HDR instead of an empty list.
    if (!container.fitsHdr(code))
        fail("Compressor not available",
             quotedCode(code) + " in HDR does not fit " + where
                 + (container.hdrCodes()[0] ? "; the codes that fit are " + container.quotedHdrCodes()
                                            : std::string("; HDR needs a .mkv (\"FFV1\", \"H265\"), .mp4 (\"H265\") "
                                                          "or .mov (\"AP4H\") file")));
    return *chosen;
}

// Sizes whose bitmap rows (3 bytes a pixel, padded to 4) an int can address,
// and positive rates.
void checkParameters(int width, int height, int rateNumerator, int rateDenominator)
{
    // The width is tested before the row size is computed, so 3 * width + 3 cannot overflow.
    // Dividing INT_MAX by the row size avoids overflow for the height too: 1920 pixels make 5760
    // bytes, which allows up to 372827 rows.
    if (width <= 0 || height <= 0 || rateNumerator <= 0 || rateDenominator <= 0 || width > (INT_MAX - 3) / 3
        || INT_MAX / ((3 * width + 3) & ~3) < height)
        fail("Bad parameters",
             std::to_string(width) + " x " + std::to_string(height) + " pixels at " + std::to_string(rateNumerator)
                 + "/" + std::to_string(rateDenominator) + " frames a second");
}

} // namespace

struct MediaWriter::State
{
    // Released from the last: the back end, the muxer (which closes the
    // file), then the claim on the temporary file, removed if not committed.
    std::unique_ptr<ReplacingFile> file;
    std::unique_ptr<FFmpegMuxer> muxer;
    std::unique_ptr<CompressorBackEnd> backEnd;
    std::unique_ptr<SoundTrack> sound;
    CompressorBackEnd::PacketSink toFile;
    const Compressor* compressor = nullptr;
    BackEndSetup setup;
    int frames = 0;

    // The output's time at the end of the frames written so far.
    double seconds() const { return static_cast<double>(frames) * setup.rateDenominator / setup.rateNumerator; }
    // The sound follows each frame as far as the frame reaches.
    void frameWritten()
    {
        // The count goes up first, so seconds() is the end of this frame: at 30000 / 1001, the
        // sound after 30 frames is due up to 30 * 1001 / 30000 = 1.001 s.
        ++frames;
        if (sound)
            sound->writeUntil(seconds());
    }

    // The writer's state when a file is open.
    static State& of(const std::unique_ptr<State>& state)
    {
        if (!state)
            throw Exception("Bad AVIFile handle : no file is open");
        return *state;
    }
};

MediaWriter::MediaWriter() = default;

// A failure to finish the file cannot be reported from here; the file keeps
// what was written.
MediaWriter::~MediaWriter()
{
    try {
        // Passing false means that a writer dropped before its first packet reached the file does
        // not replace an existing output with an empty one.
        close(false);
    } catch (const Exception&) {}
}

void MediaWriter::open(const String& path, int width, int height, int rateNumerator, int rateDenominator,
                       const String& compressor, const VideoColour& colour)
{
    // The previous file is finished before the new arguments are looked at, so it is closed even
    // when they are refused, and its failure is thrown from here.
    close();
    const OutputContainer& container = OutputContainer::forPath(path);
    const Compressor& chosen =
        colour.hdr ? chosenHdrCompressor(compressor, container) : chosenCompressor(compressor, container);
    checkParameters(width, height, rateNumerator, rateDenominator);

    // Kept local until the last line: an exception on the way destroys it and leaves _state null.
    auto state = std::make_unique<State>();
    State& s = *state;
    s.compressor = &chosen;
    const std::string shownPath = container.isStandardOutput() ? "standard output" : path.toStdString();
    s.muxer = std::make_unique<FFmpegMuxer>(shownPath, container.muxer, rateNumerator, rateDenominator);
    BackEndSetup& setup = s.setup;
    setup.width = width;
    setup.height = height;
    setup.rateNumerator = rateNumerator;
    setup.rateDenominator = rateDenominator;
    // These two answers depend on the container, so the muxer has to exist before the back end is
    // made.
    setup.globalHeader = s.muxer->wantsGlobalHeader();
    setup.bitmapsBottomUp = s.muxer->keepsBitmapsBottomUp();
    setup.colour = colour;
    // Back ends may allocate buffers of the picture's size; running out of memory is turned into
    // the Exception that callers expect.
    try {
        s.backEnd = compressorTable::makeBackEnd(chosen, setup);
    } catch (const std::bad_alloc&) {
        fail("Out of memory",
             "the compressor " + quotedCode(compressor) + " for " + std::to_string(width) + " x "
                 + std::to_string(height) + " pixels");
    }
    // Streams are described before the output is opened, the video first and the sound, if wanted,
    // second.
    s.backEnd->addStreamTo(*s.muxer);
    if (_sound.wanted())
        s.sound = std::make_unique<SoundTrack>(_sound, *s.muxer);
    if (container.isStandardOutput()) {
        s.muxer->openStandardOutput();
    } else {
        s.file = std::make_unique<ReplacingFile>(path, "File open error : " + path);
        s.muxer->openCreated(s.file->temporaryPath().toStdString());
    }
    // The sink refers to the muxer object itself, which stays where it is when the State's pointer
    // is moved into _state.
    FFmpegMuxer& muxer = *s.muxer;
    s.toFile = [&muxer](const EncodedPacket& packet) { muxer.writePacket(packet); };
    _state = std::move(state);
}

void MediaWriter::writeFrame(const unsigned char* bits, int stride)
{
    State& s = State::of(_state);
    const int width = s.setup.width;
    // Rows may be longer than the pixels but not shorter: 1920 pixels need 5760 bytes, or 11520 in
    // HDR. A negative stride is refused as well.
    if (!bits || stride < (s.setup.colour.hdr ? 6 : 3) * width)
        fail("Bad parameters", "rows of " + std::to_string(stride) + " bytes for " + std::to_string(width) + " pixels");
    // The count so far is the index of this frame, from 0. It goes up only after encode() returns,
    // so a frame that throws is not counted.
    s.backEnd->encode(bits, stride, s.frames, s.toFile);
    s.frameWritten();
}

int MediaWriter::frameCount() const { return _state ? _state->frames : 0; }

const Compressor& MediaWriter::compressor() const { return *State::of(_state).compressor; }

// The reference is into the open file's State and is valid only until that file is closed.
const BackEndSetup& MediaWriter::backEndSetup() const { return State::of(_state).setup; }

void MediaWriter::writePacket(const EncodedPacket& packet)
{
    State& s = State::of(_state);
    // The writer's own back end is bypassed. Each call counts as one frame, so a frame must arrive
    // as exactly one packet.
    s.toFile(packet);
    s.frameWritten();
}

void MediaWriter::close(bool complete)
{
    if (!_state)
        return;
    // Taking the State out first leaves the writer empty whichever step fails; the local pointer
    // releases it on return or throw.
    const std::unique_ptr<State> state = std::move(_state);
    // The file is finished and put in place even when the compressor cannot
    // be drained or the disk is full, so that the frames it has stay
    // readable under its name; the first failure is reported.
    std::optional<Exception> failure;
    // Runs one step and remembers only the first Exception, so the later steps still get their
    // turn.
    const auto attempt = [&failure](const auto& step) {
        try {
            step();
        } catch (const Exception& e) {
            if (!failure)
                failure = e;
        }
    };
    // The order matters: packets held back must reach the muxer, and the sound its end at the last
    // frame, before the muxer finishes the file.
    attempt([&] { state->backEnd->finish(state->toFile); });
    if (state->sound)
        attempt([&] { state->sound->finish(state->seconds()); });
    attempt([&] { state->muxer->finish(); });
    // Worked out after the steps above, since any of them may have set failure.
    const bool cutShort = !complete || failure || state->muxer->cutShort();
    if (state->file) {
        // Only a cut-short run with no packet in the file is abandoned. One with packets is
        // committed even after a failure, and so is a complete run without frames. Standard output
        // has no file to put in place.
        if (cutShort && state->muxer->packetsInFile() == 0)
            state->file->abandon();
        else
            attempt([&] { state->file->commit(false, "File write error : " + state->file->path()); });
    }
    if (failure)
        throw *failure;
}
