#pragma once
// A video as the sample reader's source: the composite signal that cvencode
// would write for it, made field by field as the reader asks for samples and
// never stored whole. The fields come from VideoFields and the composite
// encoder, as in cvencode, so decoding this source gives the frames that
// decoding cvencode's file would. Its length is not known in advance; a
// guess from the video's frame count or duration serves the progress line.
#include "composite/composite_encoder.h"
#include "composite/frame_buffer.h"
#include "composite/sample_source.h"
#include "cvencode/video_fields.h"

#include <memory>
#include <string>
#include <vector>

class VideoSampleSource : public SampleSource
{
public:
    // Opens the video ("-": standard input); throws its failure to open.
    VideoSampleSource(const std::string& path, const VideoSettings& settings);

    std::int64_t length() override { return unknownLength; }
    void read(unsigned char* buffer, std::size_t count) override;
    std::size_t readSome(unsigned char* buffer, std::size_t count) override;
    bool atEnd() override;
    std::int64_t expectedLength() override;

    const VideoFields& fields() const { return _fields; }

private:
    // Encodes the next field; false after the last.
    bool encodeNext();

    VideoFields _fields;
    FrameBuffer _frame;
    CompositeEncoder _encoder;
    std::vector<unsigned char> _samples;
    std::size_t _used; // samples of the current field already given out
    bool _ended = false;
};
