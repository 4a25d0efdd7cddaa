#include "composite/open_sample_source.h"

#include "composite/stream_sample_source.h"
#include "composite/tbc_sample_source.h"
#include "foundation/stream.h"

#include <string_view>

bool isCaptureFile(const String& name)
{
    static constexpr std::string_view suffix = ".tbc";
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

std::unique_ptr<SampleSource> openSampleSource(const FileSystemObject& path)
{
    if (isCaptureFile(path.name()))
        return TbcSampleSource::open(path);
    return std::make_unique<StreamSampleSource>(Stream::openRegularFile(path));
}
