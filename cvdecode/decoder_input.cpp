#include "cvdecode/decoder_input.h"

#include "composite/open_sample_source.h"
#include "composite/pipe_sample_source.h"
#include "cvdecode/field_progress.h"
#include "cvencode/video_sample_source.h"
#include "foundation/file_system_object.h"
#include "foundation/stream.h"

#include "foundation/platform/file_status.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace {

// Containers that FFmpeg reads and that hold video.
constexpr std::array<std::string_view, 15> videoExtensions = {
    ".avi", ".mp4",  ".m4v", ".mkv", ".webm", ".mov", ".mpg", ".mpeg",
    ".ts",  ".m2ts", ".nut", ".y4m", ".flv",  ".wmv", ".ogv",
};

constexpr int standardInputDescriptor = 0;

// A capture of the LaserDisc and tape decoders, which write their sound
// beside it.
bool isTbcCapture(const String& name) { return endsWithIgnoringCase(name.view(), ".tbc"); }

// A capture decoder's raw analogue sound.
bool isCaptureSound(const String& name) { return endsWithIgnoringCase(name.view(), ".pcm"); }

// One field of the signal lasts 1001/60000 s.
constexpr double fieldSeconds = 1001.0 / 60000.0;

// NAME.pcm, NAME.flac or NAME.wav beside the capture NAME.tbc, the first
// that exists; none without any.
SoundRequest captureSound(const String& capture)
{
    const String name = capture.slice(0, capture.length() - 4);
    for (const char* extension : {".pcm", ".flac", ".wav"}) {
        const FileSystemObject file(name + String(extension));
        if (pathExists(file))
            return SoundRequest{file.systemPath().toStdString(), std::string_view(extension) == ".pcm", 0};
    }
    return SoundRequest{};
}

// The source's moment where the last field written ends, where the length
// of the input tells it: the sound may be copied only when that is known.
double soundEnd(const RunSettings& settings, SampleSource& source, double startSeconds)
{
    const int inInput = FieldProgress::estimateFields(source.expectedLength());
    if (inInput == FieldProgress::unknown)
        return SoundRequest::unknownEnd;
    int fields = std::max(0, inInput - settings.firstField);
    if (settings.fieldCount > 0)
        fields = std::min(fields, settings.fieldCount);
    return startSeconds + fields * fieldSeconds;
}

} // namespace

bool isVideoFile(const String& name)
{
    for (const std::string_view extension : videoExtensions)
        if (endsWithIgnoringCase(name.view(), extension))
            return true;
    return false;
}

String videoExtensionList()
{
    String list;
    for (const std::string_view extension : videoExtensions)
        list += (list.empty() ? String() : String(", ")) + String(extension);
    return list;
}

bool isStandardInput(const String& name) { return name == String("-"); }

std::unique_ptr<SampleSource> openDecoderInput(const RunSettings& settings, const SourceOptions& options)
{
    const VideoSettings video{VideoSettings::parseTiming(settings.timing), VideoSettings::parseFit(settings.fit)};
    if (isStandardInput(settings.inputNTSC))
        return std::make_unique<PipeSampleSource>(
            Stream::wrap(standardInputDescriptor, FileSystemObject(settings.inputNTSC), false),
            String("Standard input"));
    // An inputNTSC that no configuration assigned is empty: "Invalid path".
    const FileSystemObject path(settings.inputNTSC);
    if (isVideoFile(settings.inputNTSC)) {
        // FFmpeg opens the file by its name: a named pipe or a device would
        // make it wait or read without end.
        checkRegularFile(path);
        return std::make_unique<VideoSampleSource>(path.systemPath().toStdString(), video);
    }
    return openSampleSource(path, options);
}

SoundRequest soundFor(const RunSettings& settings, SampleSource& source, const std::function<void(const String&)>& tell)
{
    const double firstFieldStart = settings.firstField * fieldSeconds;
    if (settings.audio == String("none"))
        return SoundRequest{};
    SoundRequest sound;
    if (!settings.audio.empty()) {
        const FileSystemObject file(settings.audio);
        sound = SoundRequest{file.systemPath().toStdString(), isCaptureSound(settings.audio), firstFieldStart};
    } else if (const auto* video = dynamic_cast<VideoSampleSource*>(&source)) {
        const std::string path = FileSystemObject(settings.inputNTSC).systemPath().toStdString();
        if (!SoundTrack::hasAudio(path))
            return SoundRequest{};
        if (VideoSettings::parseTiming(settings.timing) == FieldTiming::frames && !video->fields().framesAreFields()) {
            tell(String("The sound is left out: with timing frames a video whose frame rate is not 60000/1001 "
                        "does not keep its time; timing time keeps it.\n"));
            return SoundRequest{};
        }
        sound = SoundRequest{path, false, video->fields().startSeconds() + firstFieldStart};
    } else if (isTbcCapture(settings.inputNTSC)) {
        sound = captureSound(settings.inputNTSC);
        sound.startSeconds = firstFieldStart;
    }
    if (sound.wanted()) {
        sound.endSeconds = soundEnd(settings, source, sound.startSeconds);
        checkRegularFile(FileSystemObject(String(std::string_view(sound.path))));
        SoundTrack::check(sound);
    }
    return sound;
}
