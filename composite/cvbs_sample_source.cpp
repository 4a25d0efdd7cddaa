/*
 * Turns 16-bit NTSC capture words into 8-bit luma and chroma codes through lookup tables filled
 * once at construction. Opening reads the metadata when there is any, reduces it to an encoding, a
 * black level and a frame count, and builds the source from the opened streams. The checks on
 * metadata and file sizes happen on that path, so the constructor takes its Layout as already
 * valid. After construction both streams have skipped the same lead-in, and the two read methods
 * only move forward, sharing _raw as scratch space.
 */
#include "composite/cvbs_sample_source.h"

#include "foundation/exception.h"
#include "foundation/little_endian.h"
#include "foundation/platform/file_status.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>

namespace {

constexpr std::size_t bytesPerSample = 2;
constexpr std::int64_t frameBytes = CvbsSampleSource::frameSamples * bytesPerSample;
// Samples converted at a time: a little over a hundred lines.
constexpr std::size_t pieceSamples = std::size_t{1} << 17;

// The temporary std::string lives until the end of the full expression, so the view into it is
// still valid while the String is built.
String number(std::int64_t value) { return String(std::string_view(std::to_string(value))); }

// Adds the path in front and a full stop behind, so callers pass a phrase without closing
// punctuation. It never returns, which lets the checks below carry on without an else.
[[noreturn]] void fail(const FileSystemObject& file, const String& what)
{
    throw Exception(file.path() + String(": ") + what + String("."));
}

bool oneOf(const String& value, std::initializer_list<const char*> names)
{
    return std::any_of(names.begin(), names.end(), [&](const char* name) { return value == String(name); });
}

// An enumerated value of the metadata: refused when the format does not know
// it, and when it knows it but this program cannot read it.
void checkValue(const CvbsMetadata& m, const char* what, const String& value, std::initializer_list<const char*> known,
                std::initializer_list<const char*> readable, const char* readableText)
{
    // The wider list is tested first so that the message can tell an unknown value from a known
    // one: PAL passes here and is refused by the next test as not decodable.
    if (!oneOf(value, known))
        fail(m.file, String(what) + String(" '") + value + String("' is not one the CVBS format defines"));
    // Where a caller passes the same list twice, as for the decoder, this test cannot fail and
    // readableText goes unused.
    if (!oneOf(value, readable))
        fail(m.file,
             String(what) + String(" is '") + value + String("'; only ") + String(readableText)
                 + String(" can be decoded"));
}

} // namespace

std::unique_ptr<CvbsSampleSource> CvbsSampleSource::open(const FileSystemObject& path, const SourceOptions& options)
{
    const FileSystemObject metaPath = CvbsMetadata::besidePath(path);
    const bool described = pathExists(metaPath);
    // The metadata comes first: a capture it refuses is not opened at all.
    const std::optional<CvbsMetadata> metadata =
        described ? std::optional<CvbsMetadata>(CvbsMetadata::read(metaPath)) : std::nullopt;
    const Stream capture = Stream::openRegularFile(path);
    if (!metadata)
        options.tell(String("No ") + metaPath.path()
                     + String(" beside the capture: it is read as NTSC samples in the CVBS_U16_4FSC encoding.\n"));
    const String name = path.name();
    // A view into name, which therefore has to stay alive until the chroma path has been built
    // from it.
    const std::string_view text = name.view();
    // The last letter alone marks the luma file of a pair, and so also fixes the signal type the
    // metadata has to state.
    const bool pair = text.back() == 'y' || text.back() == 'Y';
    const Layout l = metadata ? layout(*metadata, path, capture.length(), pair ? "yc" : "composite")
                              : defaultLayout(path, capture.length());
    // With chroma=none a pair has still been checked as a pair: its metadata, if present, must say
    // yc even though the luma is decoded alone.
    if (!pair || options.chroma == String("none"))
        return std::make_unique<CvbsSampleSource>(capture, l);

    // A chroma path given in the options is taken as it stands. Otherwise the final letter is
    // swapped in its own case: CAP.cvbsy leads to CAP.cvbsc, CAP.CVBSY to CAP.CVBSC.
    const FileSystemObject chromaPath = options.chroma.empty()
        ? path.parent().child(String(text.substr(0, text.size() - 1)) + String(text.back() == 'y' ? "c" : "C"))
        : FileSystemObject(options.chroma);
    if (!pathExists(chromaPath))
        fail(path,
             String("is the luma of a pair, but its chroma file ") + chromaPath.path()
                 + String(" does not exist (chroma=none decodes the luma alone)"));
    const Stream chroma = Stream::openRegularFile(chromaPath);
    // Equal lengths let the one Layout, worked out from the luma's size, serve both files.
    if (chroma.length() != capture.length())
        fail(chromaPath,
             String("holds ") + number(static_cast<std::int64_t>(chroma.length()))
                 + String(" bytes, but the luma file ") + path.path() + String(" holds ")
                 + number(static_cast<std::int64_t>(capture.length())));
    return std::make_unique<CvbsSampleSource>(capture, l, chroma);
}

CvbsSampleSource::Layout CvbsSampleSource::defaultLayout(const FileSystemObject& capture, std::uint64_t bytes)
{
    // Sends made-up metadata through the ordinary checks, so the frame-size rule holds here too.
    // Its signalType stays empty, hence the null expected type; frames and blackLevel stay absent,
    // so the size gives the count and black stays at 282.
    CvbsMetadata m;
    m.file = CvbsMetadata::besidePath(capture);
    m.preset = String("NTSC");
    m.sampleEncoding = String("CVBS_U16_4FSC");
    m.signalState = String("STANDARD_TBC_LOCKED");
    m.decoder = String("other");
    return layout(m, capture, bytes, nullptr);
}

CvbsSampleSource::Layout CvbsSampleSource::layout(const CvbsMetadata& m, const FileSystemObject& capture,
                                                  std::uint64_t bytes, const char* signalType)
{
    checkValue(m, "the preset", m.preset, {"NTSC", "PAL", "PAL_M"}, {"NTSC"}, "NTSC");
    checkValue(m, "the sample encoding", m.sampleEncoding,
               {"CVBS_U10_4FSC", "CVBS_U16_4FSC", "RAW_S16_28M", "RAW_S16_40M", "CVBS_TPG21_4FSC", "CVBS_S16_4FSC"},
               {"CVBS_U10_4FSC", "CVBS_U16_4FSC", "CVBS_S16_4FSC"}, "CVBS_U10_4FSC, CVBS_U16_4FSC and CVBS_S16_4FSC");
    checkValue(m, "the signal state", m.signalState,
               {"STANDARD_TBC_LOCKED", "STANDARD_TBC_UNLOCKED", "STANDARD_RAW", "NONSTANDARD_TBC_LOCKED",
                "NONSTANDARD_TBC_UNLOCKED", "NONSTANDARD_RAW"},
               {"STANDARD_TBC_LOCKED", "STANDARD_TBC_UNLOCKED"},
               "time-base-corrected signals at four times the subcarrier (STANDARD_TBC_LOCKED, STANDARD_TBC_UNLOCKED)");
    checkValue(m, "the decoder", m.decoder, {"ld-decode", "vhs-decode", "cvbs-encode", "cvbs-decode", "other"},
               {"ld-decode", "vhs-decode", "cvbs-encode", "cvbs-decode", "other"}, "");
    if (signalType) {
        checkValue(m, "the signal type", m.signalType, {"composite", "yc"}, {"composite", "yc"}, "");
        if (m.signalType != String(signalType))
            fail(m.file,
                 String("the signal type is '") + m.signalType + String("', but ") + capture.path()
                     + String(m.signalType == String("yc")
                                  ? " holds a composite signal (a pair is read from its .cvbsy file)"
                                  : " is one file of a luma/chroma pair"));
    }

    Layout l;
    // The last branch can stand for u16 only because checkValue has already refused every encoding
    // but these three.
    l.encoding = m.sampleEncoding == String("CVBS_U10_4FSC") ? Encoding::u10
        : m.sampleEncoding == String("CVBS_S16_4FSC")        ? Encoding::s16
                                                             : Encoding::u16;
    // Zero bytes divide evenly into frames, so an empty file needs its own test.
    if (bytes % frameBytes != 0 || bytes == 0)
        fail(capture,
             String("holds ") + number(static_cast<std::int64_t>(bytes)) + String(" bytes, not a whole number of ")
                 + String("frames of 525 lines of 910 16-bit samples (955500 bytes each)"));
    l.frames = static_cast<std::int64_t>(bytes / frameBytes);
    if (m.frames && *m.frames != l.frames)
        fail(m.file,
             String("the capture is said to have ") + number(*m.frames) + String(" frames, but ") + capture.path()
                 + String(" holds ") + number(l.frames));
    if (m.blackLevel) {
        // The level is stored as a word of the encoding would be.
        const auto stored = static_cast<double>(*m.blackLevel);
        // These are value10's conversions applied to a wider integer: black at 282 is stored as
        // 282 in u10, 18048 in u16 and 1344 in s16. The strict upper bound tested next keeps
        // white10 - black10 above zero, and both code and chromaCode divide by it.
        l.black10 = l.encoding == Encoding::u10 ? stored
            : l.encoding == Encoding::u16       ? stored / 64
                                                : stored / 32 + blanking10;
        // Between the sync tip (16) and white.
        if (!(l.black10 > 16 && l.black10 < white10))
            fail(m.file,
                 String("the black level ") + number(*m.blackLevel)
                     + String(" lies outside the range an NTSC signal's black can have"));
    }
    return l;
}

double CvbsSampleSource::value10(std::uint16_t word, Encoding encoding)
{
    switch (encoding) {
    case Encoding::u10:
        // Read as signed, so 0xFFFF means -1, just below zero, and ends at code 0 instead of 255.
        return static_cast<std::int16_t>(word);
    case Encoding::u16:
        return word / 64.0;
    case Encoding::s16:
        // Signed words count from blanking: 0 is 240 and 1344 is 282.
        return static_cast<std::int16_t>(word) / 32.0 + blanking10;
    }
    return 0;
}

std::uint16_t CvbsSampleSource::word(int value10, Encoding encoding)
{
    switch (encoding) {
    case Encoding::u10:
        return static_cast<std::uint16_t>(value10);
    case Encoding::u16:
        return static_cast<std::uint16_t>(value10 * 64);
    case Encoding::s16:
        // Below blanking the product is negative and the cast wraps it modulo 65536: 16 gives
        // -7168, stored as 58368, which value10 turns back into 16.
        return static_cast<std::uint16_t>((value10 - blanking10) * 32);
    }
    return 0;
}

unsigned char CvbsSampleSource::code(double value10, double black10)
{
    constexpr double blackCode = 70, whiteCode = 200;
    // With black at 282 one code spans about four 10-bit steps, and blanking at 240 gives 59.46,
    // so code 59.
    const double level = blackCode + (whiteCode - blackCode) * (value10 - black10) / (white10 - black10);
    // The clamp must precede the cast, since converting an out-of-range double to unsigned char is
    // undefined. The highest u16 word, 65535, reaches about 256.2 with default black and is held
    // at 255.
    return static_cast<unsigned char>(std::clamp(std::floor(level + 0.5), 0.0, 255.0));
}

unsigned char CvbsSampleSource::chromaCode(double value10, double black10)
{
    constexpr double chromaZero10 = 512, blackToWhiteCodes = 130;
    // The black level sets only the gain here, not the zero point: with black at 282, a value of
    // 612 gives 128 + 25.1, so code 153.
    const double level = SampleSource::chromaZero + blackToWhiteCodes * (value10 - chromaZero10) / (white10 - black10);
    return static_cast<unsigned char>(std::clamp(std::floor(level + 0.5), 0.0, 255.0));
}

// Needs at least one frame, which layout ensures; a single frame leaves 477750 - 18325 = 459425
// samples after the lead-in.
CvbsSampleSource::CvbsSampleSource(const Stream& capture, const Layout& layout, std::optional<Stream> chroma)
    : _capture(capture), _length(layout.frames * frameSamples - leadIn), _raw(pieceSamples * bytesPerSample),
      _chroma(std::move(chroma))
{
    // One entry for each possible 16-bit word, so the read loops can index with any stored value
    // without a range check.
    for (std::size_t w = 0; w < _codes.size(); ++w)
        _codes[w] = code(value10(static_cast<std::uint16_t>(w), layout.encoding), layout.black10);
    // The vertical interval before the stream's start is read past.
    _capture.read(_raw.data(), leadIn * bytesPerSample);
    // The parameter was moved from in the initialiser list, so the member is tested. Without a
    // chroma stream _chromaCodes stays unfilled.
    if (_chroma) {
        for (std::size_t w = 0; w < _chromaCodes.size(); ++w)
            _chromaCodes[w] = chromaCode(value10(static_cast<std::uint16_t>(w), layout.encoding), layout.black10);
        // Skipping the same lead-in keeps chroma sample n beside luma sample n. The bytes land in
        // _raw and are overwritten by the next read.
        _chroma->read(_raw.data(), leadIn * bytesPerSample);
    }
}

// May be called only when hasChroma() is true, since it relies on both the stream and its table.
void CvbsSampleSource::readChroma(unsigned char* buffer, std::size_t count)
{
    while (count > 0) {
        const std::size_t n = std::min(count, pieceSamples);
        _chroma->read(_raw.data(), n * bytesPerSample);
        const unsigned char* in = _raw.data();
        for (std::size_t i = 0; i < n; ++i, in += bytesPerSample)
            buffer[i] = _chromaCodes[loadLittle16(in)];
        buffer += n;
        count -= n;
    }
}

void CvbsSampleSource::read(unsigned char* buffer, std::size_t count)
{
    while (count > 0) {
        // Keeps each piece within _raw: a request for 300000 samples is served as 131072, 131072
        // and 37856.
        const std::size_t n = std::min(count, pieceSamples);
        _capture.read(_raw.data(), n * bytesPerSample);
        const unsigned char* in = _raw.data();
        for (std::size_t i = 0; i < n; ++i, in += bytesPerSample)
            buffer[i] = _codes[loadLittle16(in)];
        buffer += n;
        count -= n;
    }
}
