#include "composite/open_sample_source.h"

#include "composite/cvbs_sample_source.h"
#include "composite/monochrome_sample_source.h"
#include "composite/stream_sample_source.h"
#include "composite/tbc_sample_source.h"
#include "foundation/stream.h"

#include <string_view>

namespace {

bool endsWith(const String& name, std::string_view suffix)
{
    const std::string_view text = name.view();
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

} // namespace

bool isCaptureFile(const String& name)
{
    return endsWith(name, ".tbc") || endsWith(name, ".cvbs") || endsWith(name, ".cvbsy");
}

std::unique_ptr<SampleSource> openSampleSource(const FileSystemObject& path, const SourceOptions& options)
{
    const String name = path.name();
    std::unique_ptr<SampleSource> capture;
    if (endsWith(name, ".tbc"))
        capture = TbcSampleSource::open(path, options);
    else if (endsWith(name, ".cvbs") || endsWith(name, ".cvbsy"))
        capture = CvbsSampleSource::open(path, options);
    else
        return std::make_unique<StreamSampleSource>(Stream::openRegularFile(path));
    if (options.chroma == String("none"))
        return std::make_unique<MonochromeSampleSource>(std::move(capture));
    return capture;
}
