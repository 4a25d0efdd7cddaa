#include "cvdecode/decoder_input.h"

#include "composite/open_sample_source.h"
#include "composite/pipe_sample_source.h"
#include "cvencode/video_sample_source.h"
#include "foundation/file_system_object.h"
#include "foundation/stream.h"

#include <array>
#include <string_view>

namespace {

// Containers that FFmpeg reads and that hold video.
constexpr std::array<std::string_view, 15> videoExtensions = {
    ".avi", ".mp4", ".m4v", ".mkv", ".webm", ".mov", ".mpg", ".mpeg",
    ".ts",  ".m2ts", ".nut", ".y4m", ".flv", ".wmv", ".ogv",
};

bool endsWithCaseless(std::string_view text, std::string_view suffix)
{
    if (text.size() < suffix.size())
        return false;
    const std::string_view tail = text.substr(text.size() - suffix.size());
    for (std::size_t i = 0; i < suffix.size(); ++i) {
        const char c = tail[i] >= 'A' && tail[i] <= 'Z' ? static_cast<char>(tail[i] + 32) : tail[i];
        if (c != suffix[i])
            return false;
    }
    return true;
}

constexpr int standardInputDescriptor = 0;

} // namespace

bool isVideoFile(const String& name)
{
    for (const std::string_view extension : videoExtensions)
        if (endsWithCaseless(name.view(), extension))
            return true;
    return false;
}

bool isStandardInput(const String& name) { return name == String("-"); }

std::unique_ptr<SampleSource> openDecoderInput(const RunSettings& settings)
{
    const VideoSettings video{VideoSettings::parseTiming(settings.timing), VideoSettings::parseFit(settings.fit)};
    if (isStandardInput(settings.inputNTSC))
        return std::make_unique<PipeSampleSource>(
            Stream::wrap(standardInputDescriptor, FileSystemObject(settings.inputNTSC), false),
            String("Standard input"));
    // An inputNTSC that no configuration assigned is empty: "Invalid path".
    const FileSystemObject path(settings.inputNTSC);
    if (isVideoFile(settings.inputNTSC))
        return std::make_unique<VideoSampleSource>(path.systemPath().toStdString(), video);
    return openSampleSource(path);
}
