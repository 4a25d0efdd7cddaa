#pragma once
// Where cvencode writes the signal: a composite sample file, or standard
// output for the name "-". This is the one place that chooses the writer by
// the output's name. A file is written under a temporary name and takes its
// own when the run ends, also when it fails or is interrupted: then it holds
// the whole fields written before, and a field cut by a failed write (a full
// disk) is taken off again.
#include "foundation/file_system_object.h"
#include "foundation/platform/replacing_file.h"
#include "foundation/stream.h"
#include "foundation/string.h"

#include <cstdint>
#include <memory>

class SignalOutput
{
public:
    static constexpr char standardOutputName[] = "-";

    explicit SignalOutput(const String& name);

    // Appends one field of samples in one write.
    void writeField(const unsigned char* samples);
    // Gives the file its name; after a failure, with the whole fields only.
    void finish();
    void finishAfterFailure() noexcept;

private:
    FileSystemObject _path;
    std::unique_ptr<ReplacingFile> _file; // none for standard output
    Stream _samples;
    std::uint64_t _fields = 0;
};
