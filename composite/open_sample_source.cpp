/*
 * Picks the sample source by the ending of the file's name and hands its ownership to the caller;
 * a capture may be wrapped so that its chroma reads as zero.
 */
#include "composite/open_sample_source.h"

#include "composite/cvbs_sample_source.h"
#include "composite/monochrome_sample_source.h"
#include "composite/stream_sample_source.h"
#include "composite/tbc_sample_source.h"
#include "foundation/stream.h"

#include <string_view>

bool isCaptureFile(const String& name)
{
    return endsWithIgnoringCase(name.view(), ".tbc") || endsWithIgnoringCase(name.view(), ".cvbs")
        || endsWithIgnoringCase(name.view(), ".cvbsy");
}

std::unique_ptr<SampleSource> openSampleSource(const FileSystemObject& path, const SourceOptions& options)
{
    const String name = path.name();
    std::unique_ptr<SampleSource> capture;
    if (endsWithIgnoringCase(name.view(), ".tbc"))
        capture = TbcSampleSource::open(path, options);
    else if (endsWithIgnoringCase(name.view(), ".cvbs") || endsWithIgnoringCase(name.view(), ".cvbsy"))
        capture = CvbsSampleSource::open(path, options);
    else
        return std::make_unique<StreamSampleSource>(Stream::openRegularFile(path));
    // Only captures get this far: plain sample files have returned above, so the chroma setting
    // does not touch them.
    if (options.chroma == String("none"))
        return std::make_unique<MonochromeSampleSource>(std::move(capture));
    return capture;
}
