#pragma once
// Where cvencode writes the signal, chosen by the output's name alone, in
// this one place: "-" is standard output, a name ending in .cvbs or .cvbsy
// (any letter case) a CVBS capture (cvbs_encoding.h), and a name ending in
// .ntsc a composite sample file. Each picture handed over is encoded as the
// next field of the four-field colour sequence. A file is written under a
// temporary name and takes its own when the run ends, also when it fails or
// is interrupted: then it holds the whole fields (a capture: the whole
// frames) written before, and a field cut by a failed write (a full disk)
// is taken off again. A run that ends before its first field leaves an
// existing file of that name as it was.
#include "composite/composite_encoder.h"
#include "composite/frame_buffer.h"
#include "cvencode/cvbs_encoding.h"
#include "foundation/file_system_object.h"
#include "foundation/platform/replacing_file.h"
#include "foundation/stream.h"
#include "foundation/string.h"

#include <cstdint>
#include <memory>
#include <vector>

class SignalOutput
{
public:
    static constexpr char standardOutputName[] = "-";

    // Whether the name is one of an output: "-", or a name ending in .ntsc,
    // .cvbs or .cvbsy in any letter case.
    static bool isOutputName(const String& name);

    explicit SignalOutput(const String& name);

    // Encodes the picture as the next field and appends it.
    void writeField(const FrameBuffer& frame);
    std::uint64_t fields() const { return _fields; }
    // Gives the file its name. `last` is the picture of the last field, which
    // a capture left with half a frame shows once more.
    void finish(const FrameBuffer& last);
    // After a failure: the whole fields only, under the file's name.
    void finishAfterFailure() noexcept;

private:
    FileSystemObject _path;
    std::unique_ptr<CvbsEncoding> _capture; // a CVBS capture
    std::unique_ptr<ReplacingFile> _file; // a sample file
    Stream _samples; // a sample file or standard output
    const CompositeEncoder _encoder;
    std::vector<unsigned char> _field;
    std::uint64_t _fields = 0;
};
