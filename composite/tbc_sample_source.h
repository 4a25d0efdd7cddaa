#pragma once
// A time-base-corrected capture (NAME.tbc of the LaserDisc and tape decoders)
// as the reader's source: 16-bit fields of 910 x 263 samples turned, field by
// field, into the 8-bit stream of a sample file, a first field's 263 lines and
// a second field's 262 to a frame. Fields pair by their recorded parity; a gap
// repeats the last field of the missing parity, so the reader stays locked.
// Only the last field of each parity is held.
//
// A luma/chroma pair of the tape decoders (NAME.tbc with the luma and syncs,
// NAME_chroma.tbc with the chroma, 16-bit about 0x7FFF and scaled as the
// composite signal is) yields the luma through read and the chroma of the
// same fields through readChroma. Dropouts the metadata lists are concealed
// in the fields as stored, before they are converted.
#include "composite/capture_metadata.h"
#include "composite/composite_signal.h"
#include "composite/dropout_concealer.h"
#include "composite/sample_source.h"
#include "composite/source_options.h"
#include "foundation/stream.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class TbcSampleSource : public SampleSource
{
public:
    static constexpr int fieldWidth = 910;
    static constexpr int fieldHeight = 263;
    // The capture's black and white become the decoder's.
    static constexpr int blackCode = composite::blackCode;
    static constexpr int whiteCode = composite::whiteCode;

    // Opens the capture and the metadata beside it and checks that the two
    // describe an NTSC capture this source can read.
    // A pair's chroma file, and the dropout mode, come from the options.
    static std::unique_ptr<TbcSampleSource> open(const FileSystemObject& path, const SourceOptions& options = {});
    // The chroma file a pair's luma file NAME.tbc has beside it: NAME_chroma.tbc.
    static FileSystemObject chromaBeside(const FileSystemObject& luma);
    // The checks of `open`, against a capture file of `captureBytes` bytes.
    static void check(const CaptureMetadata& metadata, const FileSystemObject& capture, std::uint64_t captureBytes);

    // dropouts: the concealment mode (0 shows them); the metadata's records
    // must lie inside their fields.
    TbcSampleSource(const Stream& capture, const CaptureMetadata& metadata, std::optional<Stream> chroma = {},
                    int dropouts = 0);

    std::int64_t length() override { return _length; }
    void read(unsigned char* buffer, std::size_t count) override;
    // The fields of the stream are the capture's, which begin with their
    // vertical interval.
    std::optional<std::int64_t> fieldStart(std::int64_t field) const override;
    bool hasChroma() const override { return _chroma.has_value(); }
    void readChroma(unsigned char* buffer, std::size_t count) override;

    // The file field shown by each field of the stream, in stream order, for
    // fields of the given parities: the stream starts with a first field and
    // alternates, a gap repeats the last field of the missing parity, and
    // fields before the first that can be paired are dropped.
    static std::vector<std::int32_t> streamFields(const std::vector<bool>& isFirstField);
    // The 8-bit code of a 16-bit sample: black16 becomes 70 and white16 200,
    // rounded to the nearest code (halves up) and held to 0..255.
    static unsigned char code(double sample, double black16, double white16);
    // The 8-bit chroma code of a chroma sample: 0x7FFF becomes 128, with the
    // luma's gain.
    static unsigned char chromaCode(double sample, double black16, double white16);

private:
    static constexpr std::size_t samplesPerField = std::size_t{fieldWidth} * fieldHeight;

    void nextField();
    void convertField(std::int32_t field, std::vector<unsigned char>& out, std::vector<unsigned char>& chromaOut);

    Stream _capture;
    std::vector<bool> _isFirstField;
    std::vector<std::int32_t> _order;
    std::int64_t _length = 0;
    std::array<unsigned char, 65536> _codes;

    std::size_t _nextInOrder = 0;
    std::int32_t _nextInFile = 0; // the next field the capture stream yields
    std::vector<unsigned char> _raw; // one field as stored, 2 bytes a sample
    std::array<std::vector<unsigned char>, 2> _held; // the last first and second field, converted
    std::array<std::int32_t, 2> _heldField{-1, -1};

    std::optional<Stream> _chroma; // a pair's chroma file
    std::array<unsigned char, 65536> _chromaCodes;
    std::array<std::vector<unsigned char>, 2> _chromaHeld;
    const unsigned char* _currentChroma = nullptr;
    std::vector<unsigned char> _pendingChroma; // the chroma of the samples read last
    std::vector<std::uint16_t> _lumaField, _chromaField; // one field as stored, for concealment
    std::shared_ptr<CaptureDropouts> _dropouts; // none: nothing to conceal
    FileSystemObject _metadataFile;
    std::function<void(const String&)> _tell = [](const String&) {};
    bool _toldOutside = false;
    DropoutConcealer _concealer;
    const unsigned char* _current = nullptr;
    std::size_t _left = 0; // bytes of the current field not yet read
};
