// Feeds arbitrary bytes to cvdecode's run: the first bytes choose every
// setting within the range the program accepts, the rest are composite
// samples, repeated to a length (also chosen) of up to two fields so
// that short inputs still reach whole fields, partial fields and the end of
// the file. One of the choices makes the input a capture instead: the bytes
// are then its metadata file (.tbc.json or the SQLite .tbc.db), beside a
// capture of two fields, so that the metadata readers see them. The run is the program's own (sample reader, decoder,
// renderers, picture composer, AVI writer) with estimated FFT plans and an uncompressed output in a folder of its own.
// Any input must end in a file or an Exception with a message, never in a crash, a hang or a sanitizer report.
#include "composite/sample_reader.h"
#include "cvdecode/decoder_run.h"
#include "cvdecode/run_settings.h"
#include "foundation/exception.h"
#include "foundation/platform/fftw.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace {

// Reads the settings bytes one at a time; past the end they are 0.
class Choices
{
public:
    Choices(const std::uint8_t* data, std::size_t size) : _data(data), _size(size) {}

    int byte() { return _used < _size ? _data[_used++] : 0; }
    // low + (high - low) × a fraction in 0..1 (both ends reachable).
    double between(double low, double high) { return low + (high - low) * byte() / 255.0; }
    int below(int n) { return byte() % n; }
    std::size_t used() const { return _used; }

private:
    const std::uint8_t* _data;
    std::size_t _size;
    std::size_t _used = 0;
};

constexpr std::size_t settingsBytes = 32;

RunSettings chooseSettings(Choices& c)
{
    RunSettings s;
    s.contrast = c.between(0, 200);
    s.brightness = c.between(-100, 100);
    s.saturation = c.between(0, 200);
    s.hue = c.between(-180, 180);
    s.showClipping = c.below(2) == 1;
    s.chromaBandwidth = c.between(0.05, 2);
    s.lumaBandwidth = c.between(0.05, 2);
    s.rollOff = c.between(0, 1);
    s.lobes = c.between(1, 8);
    s.aspectRatio = c.between(0.4, 1.5);
    s.scanlineWidth = c.between(0.05, 1.5);
    s.scanlineProfile = c.below(6);
    s.horizontalProfile = c.below(6);
    s.scanlineBleeding = c.below(4);
    s.horizontalBleeding = c.below(4);
    // Small pictures keep each input fast; the picture's size is not what is
    // being searched.
    s.zoom = c.between(0.25, 1);
    s.horizontalRollOff = c.between(0, 1);
    s.verticalRollOff = c.between(0, 1);
    s.horizontalLobes = c.between(1, 8);
    s.verticalLobes = c.between(1, 8);
    s.subPixelSeparation = c.between(0, 2);
    s.phosphor = c.below(4);
    s.mask = c.below(4);
    s.maskSize = c.between(0, 4);
    s.overscan = c.between(0, 0.3);
    s.combFilter = c.below(4);
    s.compressor = "DIB ";
    return s;
}

// The run's folder, made at the first input and removed at exit.
class Folder
{
public:
    Folder()
    {
        std::string name = (std::filesystem::temp_directory_path() / "decoder-fuzz-XXXXXX").string();
        if (::mkdtemp(name.data()) == nullptr)
            std::abort();
        _path = name;
    }
    ~Folder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(_path, ignored);
    }
    const std::filesystem::path& path() const { return _path; }

private:
    std::filesystem::path _path;
};

const std::filesystem::path& folder()
{
    static const Folder single;
    return single.path();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < settingsBytes + 1 || size > settingsBytes + 2 * SampleReader::fieldLength)
        return 0;
    Choices choices(data, settingsBytes);
    RunSettings settings = chooseSettings(choices);
    const int fieldTenths = choices.below(21);
    const int kind = choices.below(4); // 0 and 1 samples, 2 JSON metadata, 3 a database
    const std::uint8_t* samples = data + settingsBytes;
    const std::size_t sampleCount = size - settingsBytes;
    const std::size_t length =
        std::max(sampleCount, static_cast<std::size_t>(SampleReader::fieldLength) * fieldTenths / 10);

    std::filesystem::path input = folder() / "in.ntsc";
    if (kind >= 2) {
        input = folder() / "cap.tbc";
        std::filesystem::remove(folder() / "cap.tbc.json");
        std::filesystem::remove(folder() / "cap.tbc.db");
        std::ofstream(input, std::ios::binary | std::ios::trunc) << std::string(std::size_t{2} * 910 * 263 * 2, '\x40');
        std::ofstream metadata(folder() / (kind == 2 ? "cap.tbc.json" : "cap.tbc.db"), std::ios::binary);
        metadata.write(reinterpret_cast<const char*>(samples), static_cast<std::streamsize>(sampleCount));
    } else {
        std::ofstream out(input, std::ios::binary | std::ios::trunc);
        for (std::size_t written = 0; written < length; written += sampleCount)
            out.write(reinterpret_cast<const char*>(samples),
                      static_cast<std::streamsize>(std::min(sampleCount, length - written)));
    }
    settings.inputNTSC = String(input.string());
    settings.fftWisdom = "wisdom";
    RunOptions options;
    options.plannerFlags = fftwEstimate;
    options.tell = [](const String&) {};
    try {
        DecoderRun(settings, FileSystemObject(String((folder() / "fuzz.config").string())), options).run();
    } catch (const Exception&) {}
    return 0;
}
