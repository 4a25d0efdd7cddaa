#pragma once
// A CVBS capture (NAME.cvbs, described by NAME.meta) as the reader's source:
// 16-bit words of 525-line frames of 910 samples, each line starting at its
// sync's falling edge, turned into the 8-bit stream of a sample file. Only
// NTSC at four times the subcarrier, time-base corrected, in one of the
// three 10-bit encodings is read; anything else is refused naming the value.
// The stream starts where a sample file's signal does, at the active picture
// of broadcast line 21, so that the first field holds a whole picture; the
// vertical interval before it carries nothing to show. The file is read in
// pieces: memory does not grow with its length.
//
// A pair (NAME.cvbsy with the luma and syncs, NAME.cvbsc with the chroma
// about 512, one NAME.meta for both) yields the luma through read and the
// chroma through readChroma.
#include "composite/cvbs_metadata.h"
#include "composite/sample_source.h"
#include "composite/source_options.h"
#include "foundation/stream.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class CvbsSampleSource : public SampleSource
{
public:
    static constexpr int lineSamples = 910;
    static constexpr int frameLines = 525;
    static constexpr std::int64_t frameSamples = std::int64_t{lineSamples} * frameLines; // 477750
    // A frame starts at 0H of broadcast line 1; a sample file's signal at the
    // first active sample of line 21: 20 lines and the 125 samples of sync,
    // burst and back porch later.
    static constexpr std::int64_t leadIn = 20 * lineSamples + 125;

    // The 10-bit levels of the NTSC preset: blanking, black with setup and
    // white (100 IRE).
    static constexpr int blanking10 = 240;
    static constexpr int defaultBlack10 = 282;
    static constexpr int white10 = 800;

    enum class Encoding { u10, u16, s16 };

    // What the metadata, or its absence, says of one file of a capture.
    struct Layout
    {
        Encoding encoding = Encoding::u16;
        double black10 = defaultBlack10; // black in the 10-bit domain
        std::int64_t frames = 0;
    };

    // Opens NAME.cvbs with NAME.meta; without a .meta, the file is taken as
    // NTSC CVBS_U16_4FSC, with a notice.
    static std::unique_ptr<CvbsSampleSource> open(const FileSystemObject& path, const SourceOptions& options);
    // Checks the metadata of a file of `bytes` bytes whose signal type must
    // be `signalType`, and says how to read it.
    static Layout layout(const CvbsMetadata& metadata, const FileSystemObject& capture, std::uint64_t bytes,
                         const char* signalType);
    // The layout of a file without metadata.
    static Layout defaultLayout(const FileSystemObject& capture, std::uint64_t bytes);

    // The 10-bit value of a stored word, and the word of a 10-bit value.
    static double value10(std::uint16_t word, Encoding encoding);
    static std::uint16_t word(int value10, Encoding encoding);
    // The 8-bit code of a 10-bit value: black becomes 70 and white 200, the
    // same mapping as a .tbc capture's, rounded to the nearest code.
    static unsigned char code(double value10, double black10);
    // The 8-bit chroma code of a 10-bit chroma value: 512 becomes 128, with
    // the luma's gain.
    static unsigned char chromaCode(double value10, double black10);

    CvbsSampleSource(const Stream& capture, const Layout& layout, std::optional<Stream> chroma = {});

    std::int64_t length() override { return _length; }
    void read(unsigned char* buffer, std::size_t count) override;
    bool hasChroma() const override { return _chroma.has_value(); }
    void readChroma(unsigned char* buffer, std::size_t count) override;

private:
    Stream _capture;
    std::int64_t _length = 0;
    std::array<unsigned char, 65536> _codes; // code of every stored word
    std::vector<unsigned char> _raw; // one piece as stored, 2 bytes a sample
    std::optional<Stream> _chroma;
    std::array<unsigned char, 65536> _chromaCodes;
};
