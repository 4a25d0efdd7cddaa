#include "cvdecode/decoder_run.h"

#include "media/avi_writer.h"
#include "composite/composite_decoder.h"
#include "crt/crt_renderer.h"
#include "cvdecode/fft_wisdom.h"
#include "crt/picture_composer.h"
#include "cvdecode/field_progress.h"
#include "cvdecode/run_constants.h"
#include "composite/sample_reader.h"
#include "composite/stream_sample_source.h"
#include "crt/transfer_table.h"
#include "foundation/exception.h"
#include "foundation/platform/file_descriptor.h"
#include "foundation/platform/terminal.h"
#include "foundation/stream.h"

#include <array>
#include <memory>
#include <vector>

namespace {

// The largest output picture a run accepts each way: far beyond any tube
// picture, small enough for the renderer's images to fit in memory.
constexpr int largestOutputSide = 16384;

void checkOutputSize(const RunConstants& constants)
{
    const auto fits = [](int side) { return side >= 1 && side <= largestOutputSide; };
    if (fits(constants.width) && fits(constants.height))
        return;
    throw Exception(String("The settings zoom, aspectRatio and overscan give an output picture of ") +
                    decimal(constants.width) + String(" x ") + decimal(constants.height) +
                    String(" pixels; each side must be 1 to ") + decimal(largestOutputSide) + String("."));
}

DecoderSettings decoderSettings(const RunSettings& s, const RunConstants& constants)
{
    DecoderSettings d;
    d.contrast = s.contrast;
    d.brightness = s.brightness;
    d.saturation = s.saturation;
    d.hue = s.hue;
    d.chromaBandwidth = s.chromaBandwidth;
    d.lumaBandwidth = s.lumaBandwidth;
    d.rollOff = s.rollOff;
    d.lobes = s.lobes;
    d.combFilter = s.combFilter;
    d.blocksPerLine = constants.blocksPerLine;
    return d;
}

void configureRenderer(CRTRenderer& renderer, const RunSettings& s, const RunConstants& constants)
{
    renderer.setScanlineProfile(s.scanlineProfile);
    renderer.setHorizontalProfile(s.horizontalProfile);
    renderer.setScanlineWidth(static_cast<float>(s.scanlineWidth));
    renderer.setScanlineBleeding(s.scanlineBleeding);
    renderer.setHorizontalBleeding(s.horizontalBleeding);
    renderer.setHorizontalRollOff(static_cast<float>(s.horizontalRollOff));
    renderer.setVerticalRollOff(static_cast<float>(s.verticalRollOff));
    renderer.setHorizontalLobes(static_cast<float>(s.horizontalLobes));
    renderer.setVerticalLobes(static_cast<float>(s.verticalLobes));
    renderer.setSubPixelSeparation(static_cast<float>(s.subPixelSeparation));
    renderer.setPhosphor(s.phosphor);
    renderer.setMask(s.mask);
    renderer.setMaskSize(static_cast<float>(s.maskSize));
    renderer.setScale(constants.scaleX, constants.scaleY);
    renderer.setOffset(constants.horizontalOffset(), constants.verticalOffset(0.0f));
    renderer.setOutputSize(constants.width, constants.height);
    renderer.prepare();
}

} // namespace

RunOptions RunOptions::forTerminal()
{
    RunOptions options;
    options.tell = [](const String& text) { FileDescriptor::writeStandardError(text); };
    options.showProgress = Terminal::standardErrorIsTerminal();
    return options;
}

DecoderRun::DecoderRun(const RunSettings& settings, const FileSystemObject& configurationFile, RunOptions options)
    : _settings(settings), _configurationFile(configurationFile), _options(std::move(options))
{
    if (!_options.tell)
        _options.tell = [](const String&) {};
}

FileSystemObject DecoderRun::wisdomPath() const
{
    return FileSystemObject(_settings.fftWisdom, _configurationFile.parent(), false);
}

String DecoderRun::planningMessage(const String& wisdomPath)
{
    return String("Planning the FFT transforms for this machine. This is done once; the result is saved in ") +
           wisdomPath + String("\n");
}

int DecoderRun::run()
{
    const RunSettings& s = _settings;

    // The wisdom is exported and FFTW cleaned up when `wisdom` goes, after
    // every object below that holds plans.
    const FFTWisdom wisdom(wisdomPath().path());
    if (!wisdom.imported())
        _options.tell(planningMessage(wisdom.path()));
    CompositeDecoder decoder(_options.plannerFlags);

    const TransferTable table(s.showClipping);
    std::array<CRTRenderer, 2> renderers;

    const RunConstants constants = RunConstants::derive(s);
    checkOutputSize(constants);
    decoder.setParameters(decoderSettings(s, constants));

    // An inputNTSC that no configuration assigned is empty: "Invalid path".
    const FileSystemObject inputPath(s.inputNTSC);
    StreamSampleSource source(Stream::openRead(inputPath));

    AVIWriter writer;
    writer.open(FileSystemObject(s.output.empty() ? s.inputNTSC + String(".avi") : s.output), constants.width, constants.height,
                RunConstants::frameRateNumerator, RunConstants::frameRateDenominator, s.compressor);
    const Bitmap bitmap{writer.bits(), writer.stride(), constants.width, constants.height};
    std::vector<unsigned char> decodedLine(3 * static_cast<std::size_t>(constants.decodedPixels()));
    const PictureComposer composer(table, constants.decodedPixels(), constants.storedLines);

    for (CRTRenderer& renderer : renderers)
        configureRenderer(renderer, s, constants);
    const CRTRenderer::InputWindow reach = renderers[0].inputWindow();
    SampleReader reader(source, reach.c0, reach.r0, s.combFilter);
    decoder.buildFilters();
    decoder.setBurst(initialBurst);

    reader.start();
    std::unique_ptr<FieldProgress> progress;
    if (_options.showProgress)
        progress = std::make_unique<FieldProgress>(_options.tell, FieldProgress::estimateFields(source.length()));

    for (int field = 0; reader.nextField(); ++field) {
        CRTRenderer& renderer = renderers[field % 2];
        renderer.setOffset(constants.horizontalOffset(), constants.verticalOffset(reader.phase()));
        renderer.prepare();
        FloatImage& input = renderer.inputImage();
        int line = 0;
        bool more = true;
        while (more) {
            // Lines the picture does not show are found and their burst
            // measured, but not decoded.
            if (composer.storesLine(line, input)) {
                decoder.decodeLine(reader.window(), reader.linePosition(), decodedLine.data());
                composer.storeLine(decodedLine.data(), line, input);
            }
            renderer.inputRowsReady(++line);
            more = reader.nextLine();
            decoder.setBurst(reader.burst());
        }
        // Each strip of the picture is encoded as soon as it is final, while
        // it is still in the cache.
        renderer.render([&](std::ptrdiff_t first, std::ptrdiff_t end) {
            composer.encodeColumns(renderer.outputImage(), bitmap, first, end);
        });
        writer.writeFrame();
        if (progress)
            progress->fieldDone();
    }
    if (progress)
        progress->finish();
    writer.close();
    return writer.frameCounter();
}
