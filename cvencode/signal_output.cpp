#include "cvencode/signal_output.h"

#include "foundation/composite_signal.h"
#include "foundation/exception.h"
#include "foundation/platform/file_descriptor.h"

namespace {

Stream openStandardOutput()
{
    const int descriptor = FileDescriptor::standardOutput();
    if (descriptor == FileDescriptor::none)
        throw Exception("No standard output to write the signal to.");
    // Messages name it as the user wrote it.
    return Stream::wrap(descriptor, FileSystemObject(String("-")), false);
}

} // namespace

SignalOutput::SignalOutput(const String& name)
{
    if (name == String(standardOutputName)) {
        _samples = openStandardOutput();
        return;
    }
    _path = FileSystemObject(name);
    _file = std::make_unique<ReplacingFile>(_path.systemPath());
    // Messages name the output, not its temporary name.
    _samples = Stream::wrap(FileDescriptor::openWrite(FileSystemObject(_file->temporaryPath())), _path, true);
}

void SignalOutput::writeField(const unsigned char* samples)
{
    _samples.write(samples, composite::samplesPerField);
    ++_fields;
}

void SignalOutput::finish()
{
    if (_file)
        _file->commit();
}

void SignalOutput::finishAfterFailure() noexcept
{
    if (!_file)
        return;
    try {
        if (!_file->inPlace())
            FileDescriptor::truncate(_samples.descriptor(), _fields * composite::samplesPerField, _path);
        _file->commit();
    } catch (...) { }
}
