#pragma once
// cvencode's signal for an output named NAME.cvbs or NAME.cvbsy: every
// field of the video is encoded as for a sample file and goes to a CVBS
// capture. A pair's luma is the field encoded from the picture's luma alone
// (every pixel grey at its own luma) without the burst; its chroma is the
// rest of the composite signal. The capture starts with the vertical
// interval before the first field, which does not depend on the picture.
#include "composite/composite_encoder.h"
#include "composite/frame_buffer.h"
#include "cvencode/cvbs_writer.h"
#include "foundation/file_system_object.h"

#include <vector>

class CvbsEncoding
{
public:
    explicit CvbsEncoding(const FileSystemObject& output);

    // Encodes the picture as field h (0..3) of the colour sequence and
    // appends it; the first field comes after the vertical interval before it.
    void writeField(const FrameBuffer& frame, int h);
    // Completes the last frame, a half-full one with field h of `last`, the
    // picture of the last field, writes the metadata and puts the files in
    // place.
    void finish(const FrameBuffer& last, int h);
    // After a failure: keeps the whole frames written so far and their
    // metadata. Never throws.
    void keepWholeFrames() noexcept;

private:
    void encode(const FrameBuffer& frame, int h);
    void start();

    CvbsWriter _writer;
    const CompositeEncoder _encoder;
    FrameBuffer _grey;
    std::vector<unsigned char> _composite;
    std::vector<unsigned char> _luma;
    bool _started = false;
};
