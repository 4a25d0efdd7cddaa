#include "cvdecode/decoder_run.h"

#include "media/avi_writer.h"
#include "composite/composite_decoder.h"
#include "crt/crt_renderer.h"
#include "cvdecode/fft_wisdom.h"
#include "crt/picture_composer.h"
#include "cvdecode/field_pipeline.h"
#include "cvdecode/field_progress.h"
#include "cvdecode/field_reader.h"
#include "cvdecode/run_constants.h"
#include "composite/sample_reader.h"
#include "composite/stream_sample_source.h"
#include "crt/transfer_table.h"
#include "foundation/exception.h"
#include "foundation/platform/file_descriptor.h"
#include "foundation/platform/processors.h"
#include "foundation/platform/terminal.h"
#include "foundation/stream.h"

#include <algorithm>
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

// The renderers' settings as the run first prepares them (the offset of
// a field of phase 0).
CRTRenderer::Settings rendererSettings(const RunSettings& s, const RunConstants& constants)
{
    CRTRenderer::Settings r;
    r.scanlineProfile = s.scanlineProfile;
    r.horizontalProfile = s.horizontalProfile;
    r.scanlineWidth = static_cast<float>(s.scanlineWidth);
    r.scanlineBleeding = s.scanlineBleeding;
    r.horizontalBleeding = s.horizontalBleeding;
    r.horizontalRollOff = static_cast<float>(s.horizontalRollOff);
    r.verticalRollOff = static_cast<float>(s.verticalRollOff);
    r.horizontalLobes = static_cast<float>(s.horizontalLobes);
    r.verticalLobes = static_cast<float>(s.verticalLobes);
    r.subPixelSeparation = static_cast<float>(s.subPixelSeparation);
    r.phosphor = s.phosphor;
    r.mask = s.mask;
    r.maskSize = static_cast<float>(s.maskSize);
    r.scaleX = constants.scaleX;
    r.scaleY = constants.scaleY;
    r.offsetX = constants.horizontalOffset();
    r.offsetY = constants.verticalOffset(0.0f);
    r.outputWidth = constants.width;
    r.outputHeight = constants.height;
    return r;
}

void refuseNegative(int value, const char* name)
{
    if (value < 0)
        throw Exception(String("The setting ") + String(name) + String(" must not be negative."));
}

// Workers of a run: threads = 0 takes every processor the process may use.
int workerCount(int threads)
{
    refuseNegative(threads, "threads");
    return threads == 0 ? availableProcessors() : threads;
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
    const int workers = workerCount(s.threads);
    refuseNegative(s.firstField, "firstField");
    refuseNegative(s.fieldCount, "fieldCount");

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
    if (workers > 1 || s.firstField > 0 || s.fieldCount > 0)
        return runRecords(workers, decoder, constants, source);

    AVIWriter writer;
    writer.open(FileSystemObject(s.inputNTSC + String(".avi")), constants.width, constants.height,
                RunConstants::frameRateNumerator, RunConstants::frameRateDenominator, s.compressor);
    const Bitmap bitmap{writer.bits(), writer.stride(), constants.width, constants.height};
    std::vector<unsigned char> decodedLine(3 * static_cast<std::size_t>(constants.decodedPixels()));
    const PictureComposer composer(table, constants.decodedPixels(), constants.storedLines);

    for (CRTRenderer& renderer : renderers) {
        renderer.setSettings(rendererSettings(s, constants));
        renderer.prepare();
    }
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

int DecoderRun::runRecords(int workers, const CompositeDecoder& decoder, const RunConstants& constants,
                           SampleSource& source)
{
    const RunSettings& s = _settings;
    const CRTRenderer::Settings rendering = rendererSettings(s, constants);
    const FieldStage::Settings stage{decoderSettings(s, constants), rendering, s.showClipping,
                                     constants.decodedPixels(), constants.storedLines};
    const FileSystemObject outputPath(s.inputNTSC + String(".avi"));
    const FieldPipeline::Output output{outputPath.valid() ? outputPath.path().toStdString() : std::string(),
                                       constants.width,
                                       constants.height,
                                       RunConstants::frameRateNumerator,
                                       RunConstants::frameRateDenominator,
                                       s.compressor.toStdString(),
                                       MediaWriter::encodesOwnFrames(s.compressor)};
    std::unique_ptr<FieldPipeline> pipeline;
    AVIWriter writer;
    if (workers > 1)
        pipeline = std::make_unique<FieldPipeline>(workers, stage, decoder.transforms(), output);
    else
        writer.open(outputPath, output.width, output.height, output.rateNumerator, output.rateDenominator,
                    s.compressor);

    const CRTRenderer::InputWindow reach = CRTRenderer::inputWindowFor(rendering);
    SampleReader reader(source, reach.c0, reach.r0, s.combFilter);
    reader.start();
    FieldReader fields(reader, rendering, constants, decoder.lineReach());
    std::unique_ptr<FieldProgress> progress;
    if (_options.showProgress) {
        int estimate = std::max(1, FieldProgress::estimateFields(source.length()) - s.firstField);
        if (s.fieldCount > 0)
            estimate = std::min(estimate, s.fieldCount);
        progress = std::make_unique<FieldProgress>(_options.tell, estimate);
    }

    // The fields before the range are read all the same: they carry the
    // burst and the rows that the fields of the range take over. Frames
    // are numbered from the range's first field.
    const auto read = [&](FieldRecord& record) {
        while (fields.next(record)) {
            if (record.index < s.firstField)
                continue;
            if (s.fieldCount > 0 && record.index - s.firstField >= s.fieldCount)
                return false;
            record.index -= s.firstField;
            return true;
        }
        return false;
    };
    int shown = 0;
    const auto written = [&](int frames) {
        for (; progress && shown < frames; ++shown)
            progress->fieldDone();
    };

    int frames = 0;
    if (pipeline) {
        frames = pipeline->run(read, written);
    } else {
        FieldStage field(stage, decoder.transforms());
        const Bitmap bitmap{writer.bits(), writer.stride(), constants.width, constants.height};
        FieldRecord record;
        while (read(record)) {
            field.render(record, bitmap);
            writer.writeFrame();
            written(writer.frameCounter());
        }
        writer.close();
        frames = writer.frameCounter();
    }
    if (progress)
        progress->finish();
    return frames;
}
