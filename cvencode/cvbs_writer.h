#pragma once
// Writes the encoder's signal as a CVBS capture: NAME.cvbs (composite) or
// NAME.cvbsy and NAME.cvbsc (luma with the syncs, chroma with the burst),
// with the NAME.meta database that describes it. The samples are the 8-bit
// codes of the sample file at four times their value, which puts blanking
// (code 60) at 240 and 100 IRE (code 200) at 800, as the format's NTSC
// levels are, stored as 16-bit words (CVBS_U10_4FSC). A file holds whole
// frames of 525 lines, each line starting at the falling edge of its sync
// and a frame at broadcast line 1: the signal begins with the vertical
// interval before the encoder's first field, and the driver hands the
// fields in order. A frame left half full by an odd number of fields is
// completed with the picture of one more field. The files appear under
// their names when finished, also after a failure, then with the whole
// frames written so far.
#include "foundation/file_system_object.h"
#include "foundation/platform/replacing_file.h"
#include "foundation/stream.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class CvbsWriter
{
public:
    // Whether a name asks for a CVBS capture, composite (".cvbs") or a pair
    // (".cvbsy"), in any letter case.
    static bool isCvbsName(const String& name);
    static bool isPairName(const String& name);

    // The 10-bit value of a code of the sample file.
    static int value10(unsigned char code) { return 4 * code; }

    explicit CvbsWriter(const FileSystemObject& path);
    bool pair() const { return _chroma.has_value(); }

    // The field before the first (the last of the colour sequence), whose
    // vertical interval starts the first frame. For a pair, `luma` holds the
    // luma codes of the same field (the composite without chroma or burst).
    void writeLeadIn(const unsigned char* composite, const unsigned char* luma);
    void writeField(const unsigned char* composite, const unsigned char* luma);
    // Whether the fields so far leave a frame half full, to be completed
    // with a further field by finish.
    bool needsPadding() const { return _fields % 2 == 1; }
    // Completes the last frame (with the field given when needsPadding),
    // writes the metadata and puts every file in place.
    void finish(const unsigned char* composite, const unsigned char* luma);
    // After a failure: keeps the whole frames written so far and their
    // metadata. Never throws.
    void keepWholeFrames() noexcept;

private:
    struct Output
    {
        Output(const FileSystemObject& path);
        FileSystemObject path;
        std::unique_ptr<ReplacingFile> file;
        Stream stream;
    };

    void writeSamples(const unsigned char* composite, const unsigned char* luma, std::size_t count);
    void writeMetadata(std::int64_t frames);
    void keepWholeFrames(bool afterFailure);

    FileSystemObject _path;
    Output _luma; // the composite file, or the luma of a pair
    std::optional<Output> _chroma;
    std::vector<unsigned char> _words;
    std::vector<unsigned char> _chromaWords;
    // The end of the last field, whose vertical interval belongs to the
    // next frame: written with the next field, dropped at the end.
    std::vector<unsigned char> _heldComposite, _heldLuma;
    std::int64_t _samples = 0;
    std::int64_t _fields = 0;
};
