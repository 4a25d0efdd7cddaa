/*
 * Encodes pictures as successive composite fields and writes them to standard output, a sample
 * file or a capture. The constructor picks the target from the name and sets _file, _capture or
 * neither, and the other methods branch on these. The count of fields written gives the next
 * field's place in the colour sequence. A run ends with finish() or, after a failure, with
 * finishAfterFailure().
 */
#include "cvencode/signal_output.h"

#include "composite/composite_signal.h"
#include "foundation/exception.h"
#include "foundation/platform/file_descriptor.h"
#include "foundation/platform/interruption.h"

#include <string_view>

namespace {

Stream openStandardOutput()
{
    const int descriptor = FileDescriptor::standardOutput();
    if (descriptor == FileDescriptor::none)
        throw Exception("No standard output to write the signal to.");
    // Messages name it as the user wrote it.
    return Stream::wrap(descriptor, FileSystemObject(String("-")), false);
}

bool isSampleFileName(const String& name) { return endsWithIgnoringCase(name.view(), ".ntsc"); }

} // namespace

bool SignalOutput::isOutputName(const String& name)
{
    return name == String(standardOutputName) || isSampleFileName(name) || CvbsWriter::isCvbsName(name);
}

SignalOutput::SignalOutput(const String& name) : _field(composite::samplesPerField)
{
    if (name == String(standardOutputName)) {
        _samples = openStandardOutput();
        return;
    }
    // Any name that is not a capture's becomes a sample file here, whatever its ending;
    // isOutputName() is what tests for .ntsc.
    _path = FileSystemObject(name);
    if (CvbsWriter::isCvbsName(_path.name())) {
        _capture = std::make_unique<CvbsEncoding>(_path);
        return;
    }
    _file = std::make_unique<ReplacingFile>(_path.systemPath());
    // Messages name the output, not its temporary name.
    _samples = Stream::wrap(FileDescriptor::openWrite(FileSystemObject(_file->temporaryPath())), _path, true);
}

void SignalOutput::writeField(const FrameBuffer& frame)
{
    const int h = static_cast<int>(_fields % composite::fieldsPerColourCycle);
    if (_capture) {
        _capture->writeField(frame, h);
    } else {
        _encoder.encodeField(frame, h, _field.data());
        _samples.write(_field.data(), composite::samplesPerField); // one write per field
    }
    // Counted after the write, so a field whose write throws stays out of the total that
    // finishAfterFailure() cuts the file to.
    ++_fields;
}

void SignalOutput::finish(const FrameBuffer& last)
{
    if (_capture) {
        _capture->finish(last, static_cast<int>(_fields % composite::fieldsPerColourCycle));
        return;
    }
    // An interruption before the first field leaves an existing file as it was.
    if (_file && (_fields > 0 || !Interruption::requested()))
        _file->commit();
}

void SignalOutput::finishAfterFailure() noexcept
{
    if (_capture) {
        _capture->keepWholeFrames();
        return;
    }
    if (!_file)
        return;
    // Errors in here are dropped, since an exception leaving a noexcept function would end the
    // program.
    try {
        // Cuts off a partly written field: after 3 whole fields of 238875 one-byte samples, 716625
        // bytes remain.
        if (!_file->inPlace())
            FileDescriptor::truncate(_samples.descriptor(), _fields * composite::samplesPerField, _path);
        if (_fields > 0)
            _file->commit();
    } catch (...) {}
}
