#pragma once
// The composite sample file as the sample reader's source: a read stream
// over the file, its length taken once, bytes read in the reader's pieces.
// Open, length and read failures are the stream's exceptions, naming the file.
#include "decoder/sample_source.h"
#include "foundation/file_system_object.h"
#include "foundation/stream.h"

class FileSampleSource : public SampleSource
{
public:
    explicit FileSampleSource(const FileSystemObject& path);

    std::int64_t length() override;
    void read(unsigned char* buffer, std::size_t count) override;

private:
    Stream stream_;
};
