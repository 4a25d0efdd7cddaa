/*
 * Turns a two-byte-per-sample NTSC capture, with an optional chroma file beside it, into the
 * eight-bit sample stream the reader consumes. Opening reads the metadata and checks both files
 * against it, and construction then fixes the order of fields and builds tables from 16-bit words
 * to codes. Reading copies from the current field and, when that runs out, moves to the next place
 * in the order, converting a field only if it is not already held. One buffer per parity keeps the
 * last converted field, so a gap can be filled without going back in the file. Chroma bytes queue
 * up during luma reads and are handed out by the chroma read that follows.
 */
#include "composite/tbc_sample_source.h"

#include "foundation/exception.h"
#include "foundation/little_endian.h"
#include "foundation/platform/file_status.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace {

// Four times the NTSC subcarrier, 4 x 315/88 MHz.
constexpr double ntscSampleRate = 4 * 315e6 / 88;
// Capture tools round the rate differently; one part in 10^4 tells 4fsc from
// any other rate they use.
constexpr double sampleRateTolerance = 1e-4;

constexpr std::size_t bytesPerSample = 2;
constexpr int firstFieldLines = TbcSampleSource::fieldHeight;
// A second field's last line is padding: 263 + 262 lines make the frame's 525.
constexpr int secondFieldLines = TbcSampleSource::fieldHeight - 1;

// Whole values below 1e15 are printed in full, since ten significant digits would turn a byte
// count such as 478660000000 into 4.7866e+11. Anything else, including infinities and NaN, takes
// the general format.
String number(double value)
{
    char text[32];
    if (value == std::floor(value) && std::fabs(value) < 1e15)
        std::snprintf(text, sizeof text, "%.0f", value);
    else
        std::snprintf(text, sizeof text, "%.10g", value);
    return String(std::string_view(text));
}

// The closing full stop is added here, so callers pass their text without one.
[[noreturn]] void fail(const FileSystemObject& file, const String& what)
{
    throw Exception(file.path() + String(": ") + what + String("."));
}

// A capture's field begins with its vertical interval, 15 samples before
// the sync of its first equalizing pulse: the picture's first line starts 20
// lines and 142 samples into a first field. A second field's lines start
// half a line after its interval, so its start as a sample file counts it
// lies half a line earlier.
constexpr std::int64_t firstFieldStart = 20 * TbcSampleSource::fieldWidth + 142;
// 18342 - 455 = 17887 samples into the second field.
constexpr std::int64_t secondFieldStart = firstFieldStart - TbcSampleSource::fieldWidth / 2;

// Each pair of bytes is read low byte first, so 0x34 0x12 looks up code 0x1234. A 16-bit value
// cannot exceed the table's 65536 entries, so no range check is needed.
void convertSamples(const unsigned char* in, std::size_t samples, const std::array<unsigned char, 65536>& codes,
                    unsigned char* out)
{
    for (std::size_t i = 0; i < samples; ++i, in += 2)
        out[i] = codes[loadLittle16(in)];
}

// One stream byte is one sample, so this also serves as the sample count of a conversion: 239330
// for a first field, 238420 for a second, whose padding line is thereby dropped.
std::size_t streamBytes(bool firstField)
{
    return std::size_t{TbcSampleSource::fieldWidth} * (firstField ? firstFieldLines : secondFieldLines);
}

} // namespace

// The suffix goes before the last four characters of the name: tape.tbc gives tape_chroma.tbc. The
// name must have at least four characters.
FileSystemObject TbcSampleSource::chromaBeside(const FileSystemObject& luma)
{
    const String name = luma.name();
    const std::string_view text = name.view();
    return luma.parent().child(String(text.substr(0, text.size() - 4)) + String("_chroma")
                               + String(text.substr(text.size() - 4)));
}

std::unique_ptr<TbcSampleSource> TbcSampleSource::open(const FileSystemObject& path, const SourceOptions& options)
{
    // The metadata comes first: a capture without it cannot be read at all.
    CaptureMetadata metadata = CaptureMetadata::beside(path);
    const Stream capture = Stream::openRegularFile(path);
    // Must come before construction, whose code tables divide by the distance between the black
    // and white levels.
    check(metadata, path, capture.length());

    std::optional<Stream> chroma;
    if (options.chroma != String("none")) {
        const FileSystemObject chromaPath =
            options.chroma.empty() ? chromaBeside(path) : FileSystemObject(options.chroma);
        // A neighbouring chroma file is optional and silently passed over when absent, but a file
        // named in the options is opened regardless, so a wrong name is not mistaken for a capture
        // without chroma.
        if (!options.chroma.empty() || pathExists(chromaPath)) {
            chroma = Stream::openRegularFile(chromaPath);
            // The two files are one capture: field for field alike.
            if (chroma->length() != capture.length())
                fail(chromaPath,
                     String("holds ") + number(static_cast<double>(chroma->length()))
                         + String(" bytes, but the luma file ") + path.path() + String(" holds ")
                         + number(static_cast<double>(capture.length())));
            const FileSystemObject chromaDb(chromaPath.parent().child(chromaPath.name() + String(".db")));
            const FileSystemObject chromaJson(chromaPath.parent().child(chromaPath.name() + String(".json")));
            // Metadata of the chroma file's own is optional and serves only to compare field
            // counts; levels, parities and dropouts are taken from the luma file's metadata.
            if (pathExists(chromaDb) || pathExists(chromaJson)) {
                const CaptureMetadata own = CaptureMetadata::beside(chromaPath);
                if (own.isFirstField.size() != metadata.isFirstField.size())
                    fail(own.file,
                         String("describes ") + number(static_cast<double>(own.isFirstField.size()))
                             + String(" fields, but the luma file's metadata ") + metadata.file.path()
                             + String(" describes ") + number(static_cast<double>(metadata.isFirstField.size())));
            }
        }
    }

    auto source = std::make_unique<TbcSampleSource>(capture, metadata, chroma, options.dropouts);
    source->_tell = options.tell;
    return source;
}

void TbcSampleSource::check(const CaptureMetadata& m, const FileSystemObject& capture, std::uint64_t captureBytes)
{
    if (m.system != String("NTSC"))
        fail(m.file, String("the capture's system is ") + m.system + String("; only NTSC captures can be decoded"));
    if (m.fieldWidth != fieldWidth || m.fieldHeight != fieldHeight)
        fail(m.file,
             String("fields of ") + number(m.fieldWidth) + String(" x ") + number(m.fieldHeight)
                 + String(" samples; an NTSC capture at four times the subcarrier has 910 x 263"));
    // A missing rate is accepted. The comparison is negated so that NaN, which fails every
    // comparison, is refused too; the tolerance allows about 1432 Hz either way.
    if (m.sampleRate && !(std::fabs(*m.sampleRate / ntscSampleRate - 1) <= sampleRateTolerance))
        fail(m.file,
             String("a sample rate of ") + number(*m.sampleRate)
                 + String(" Hz; an NTSC capture at four times the subcarrier has 14318182 Hz"));
    if (!std::isfinite(m.black16) || !std::isfinite(m.white16) || !(m.black16 < m.white16))
        fail(m.file,
             String("the black level ") + number(m.black16) + String(" is not below the white level ")
                 + number(m.white16));
    const auto records = static_cast<double>(m.isFirstField.size());
    if (m.declaredFields != records)
        fail(m.file,
             String("the capture is said to have ") + number(m.declaredFields) + String(" fields, but ")
                 + number(records) + String(" field records follow"));
    // The file stores second fields with their padding line, so both parities count in full here:
    // two fields take 2 x 239330 x 2 = 957320 bytes. An exact match means that reading whole
    // fields ends exactly at the end of the file.
    const double needed = records * static_cast<double>(samplesPerField * bytesPerSample);
    if (static_cast<double>(captureBytes) != needed)
        fail(capture,
             String("holds ") + number(static_cast<double>(captureBytes)) + String(" bytes, but its ") + number(records)
                 + String(" fields of 910 x 263 16-bit samples take ") + number(needed));
}

TbcSampleSource::TbcSampleSource(const Stream& capture, const CaptureMetadata& metadata, std::optional<Stream> chroma,
                                 int dropouts)
    : _capture(capture), _isFirstField(metadata.isFirstField), _order(streamFields(metadata.isFirstField)),
      _raw(samplesPerField * bytesPerSample), _chroma(std::move(chroma)), _lumaField(samplesPerField),
      _dropouts(dropouts == 0 ? nullptr : metadata.dropouts), _metadataFile(metadata.file),
      _concealer(dropouts, _chroma.has_value())
{
    if (_chroma) {
        _chromaField.resize(samplesPerField);
        // Chroma is scaled with the luma file's levels, so both signals get the same gain.
        for (std::size_t v = 0; v < _chromaCodes.size(); ++v)
            _chromaCodes[v] = chromaCode(static_cast<double>(v), metadata.black16, metadata.white16);
        for (std::vector<unsigned char>& field : _chromaHeld)
            field.resize(samplesPerField);
    }
    // A stream field's parity follows from its place: first fields stand at
    // even places.
    for (std::size_t i = 0; i < _order.size(); ++i)
        _length += static_cast<std::int64_t>(streamBytes(i % 2 == 0));
    for (std::size_t v = 0; v < _codes.size(); ++v)
        _codes[v] = code(static_cast<double>(v), metadata.black16, metadata.white16);
    for (std::vector<unsigned char>& field : _held)
        field.resize(samplesPerField);
}

// The field number counts places in the stream, not fields in the capture file. Fields 0, 1 and 2
// start at 18342, 257217 and 496092, each 238875 samples or 262.5 lines after the one before.
std::optional<std::int64_t> TbcSampleSource::fieldStart(std::int64_t field) const
{
    const std::int64_t frames = field / 2;
    const std::int64_t frameStart = frames * std::int64_t{fieldWidth} * (firstFieldLines + secondFieldLines);
    return field % 2 == 0 ? frameStart + firstFieldStart
                          : frameStart + std::int64_t{fieldWidth} * firstFieldLines + secondFieldStart;
}

unsigned char TbcSampleSource::code(double sample, double black16, double white16)
{
    // Linear through the two levels: black16 gives blackCode and white16 gives whiteCode. Samples
    // below black, such as the syncs, continue down the same line until the clamp stops them at 0.
    const double level = blackCode + (whiteCode - blackCode) * (sample - black16) / (white16 - black16);
    return static_cast<unsigned char>(std::clamp(std::floor(level + 0.5), 0.0, 255.0));
}

unsigned char TbcSampleSource::chromaCode(double sample, double black16, double white16)
{
    // The zero point is 0x7FFF rather than the black level, so that word gives exactly 128 and
    // swings to either side keep their sign around it.
    const double level = SampleSource::chromaZero + (whiteCode - blackCode) * (sample - 0x7FFF) / (white16 - black16);
    return static_cast<unsigned char>(std::clamp(std::floor(level + 0.5), 0.0, 255.0));
}

// Builds an order that strictly alternates parity and begins with a first field, which is what
// lets other methods tell parity from an even or odd place. For first, second, first, first,
// second it gives 0 1 2 1 3 4: field 1 is repeated to stand between the two first fields.
std::vector<std::int32_t> TbcSampleSource::streamFields(const std::vector<bool>& isFirstField)
{
    std::vector<std::int32_t> order;
    std::array<std::int32_t, 2> last{-1, -1}; // the last field taken of each parity, first then second
    bool wantFirst = true;
    for (std::size_t i = 0; i < isFirstField.size(); ++i) {
        const bool first = isFirstField[i];
        if (first != wantFirst) {
            const std::int32_t bridge = last[wantFirst ? 0 : 1];
            if (bridge >= 0) {
                order.push_back(bridge);
            } else {
                // Nothing of the missing parity yet: what came before cannot
                // be paired, and the stream begins afresh with a first field.
                order.clear();
                // A leading second field is dropped, while a first field goes on to become the new
                // start: first, first, second gives 1 2.
                if (!first)
                    continue;
            }
        }
        const auto field = static_cast<std::int32_t>(i);
        order.push_back(field);
        last[first ? 0 : 1] = field;
        wantFirst = !first;
    }
    return order;
}

void TbcSampleSource::read(unsigned char* buffer, std::size_t count)
{
    // A request may span several fields. Asking for more than the stream's length ends in the
    // exception thrown by nextField.
    while (count > 0) {
        if (_left == 0)
            nextField();
        const std::size_t n = std::min(count, _left);
        std::memcpy(buffer, _current, n);
        if (_chroma) {
            // Queued now because the chroma read comes only after the whole request, by which time
            // the field's buffer may have been refilled.
            _pendingChroma.insert(_pendingChroma.end(), _currentChroma, _currentChroma + n);
            _currentChroma += n;
        }
        buffer += n;
        count -= n;
        _current += n;
        _left -= n;
    }
}

void TbcSampleSource::readChroma(unsigned char* buffer, std::size_t count)
{
    // The chroma of the samples the last reads gave, in their order.
    const std::size_t n = std::min(count, _pendingChroma.size());
    std::memcpy(buffer, _pendingChroma.data(), n);
    // Without a chroma file the queue is empty and the whole buffer becomes neutral chroma.
    std::fill(buffer + n, buffer + count, SampleSource::chromaZero);
    _pendingChroma.erase(_pendingChroma.begin(), _pendingChroma.begin() + static_cast<std::ptrdiff_t>(n));
}

void TbcSampleSource::nextField()
{
    if (_nextInOrder == _order.size())
        throw Exception(String("End of file reading file ") + _capture.path().path());
    const bool first = _nextInOrder % 2 == 0;
    const std::int32_t field = _order[_nextInOrder++];
    std::vector<unsigned char>& held = _held[first ? 0 : 1];
    std::int32_t& heldField = _heldField[first ? 0 : 1];
    // A bridged gap repeats the field of its parity that was shown last.
    if (field != heldField) {
        // A repeated field is always the one held for its parity, so it never gets here, and the
        // fields that do come in rising order. The sequential reads in convertField depend on
        // that.
        convertField(field, held, _chromaHeld[first ? 0 : 1]);
        heldField = field;
    }
    _current = held.data();
    _currentChroma = _chroma ? _chromaHeld[first ? 0 : 1].data() : nullptr;
    _left = streamBytes(first);
}

void TbcSampleSource::convertField(std::int32_t field, std::vector<unsigned char>& out,
                                   std::vector<unsigned char>& chromaOut)
{
    // Fields the stream does not show (before the first that pairs) are
    // read past.
    std::int32_t inFile = _nextInFile;
    do {
        // Runs at least once and leaves the wanted field's luma in the raw buffer. With the next
        // file field 0 and field 1 wanted, it reads 0, then 1, and stops with 2 as the next.
        _capture.read(_raw.data(), _raw.size());
        // Skipped fields have their chroma read as well, to keep the two files in step. The wanted
        // field's chroma waits, because it shares the raw buffer with luma that is not yet
        // converted.
        if (_chroma && inFile < field)
            _chroma->read(_raw.data(), _raw.size());
    } while (inFile++ < field);
    _nextInFile = inFile;
    const bool first = _isFirstField[static_cast<std::size_t>(field)];
    const std::size_t samples = streamBytes(first);
    if (!_dropouts) {
        // Nothing to conceal: the stored words are converted as they are read.
        convertSamples(_raw.data(), samples, _codes, out.data());
        if (_chroma) {
            _chroma->read(_raw.data(), _raw.size());
            convertSamples(_raw.data(), samples, _chromaCodes, chromaOut.data());
        }
        return;
    }

    const unsigned char* in = _raw.data();
    // The whole field is unpacked, padding line included, though only the stream's samples are
    // converted at the end.
    for (std::size_t i = 0; i < samplesPerField; ++i, in += bytesPerSample)
        _lumaField[i] = loadLittle16(in);
    if (_chroma) {
        _chroma->read(_raw.data(), _raw.size());
        in = _raw.data();
        for (std::size_t i = 0; i < samplesPerField; ++i, in += bytesPerSample)
            _chromaField[i] = loadLittle16(in);
    }
    std::vector<CaptureDropout> records = _dropouts->field(field);
    // Records outside their field would conceal nothing sound.
    const auto outside = std::erase_if(records, [](const CaptureDropout& d) { return !DropoutConcealer::inside(d); });
    // Told once per source, at the first field with such records; later ones are dropped without a
    // message.
    if (outside > 0 && !_toldOutside) {
        _tell(_metadataFile.path()
              + String(": dropout records that point outside their fields are ignored (the first in field ")
              + number(field) + String(").\n"));
        _toldOutside = true;
    }
    // Concealment works in place on the 16-bit samples, so it has to come before the conversion to
    // codes.
    _concealer.conceal(_lumaField.data(), _chroma ? _chromaField.data() : nullptr, first, records);
    for (std::size_t i = 0; i < samples; ++i)
        out[i] = _codes[_lumaField[i]];
    if (_chroma)
        for (std::size_t i = 0; i < samples; ++i)
            chromaOut[i] = _chromaCodes[_chromaField[i]];
}
