#include "cvdecode/decoder_run.h"

#include "media/avi_writer.h"
#include "composite/composite_decoder.h"
#include "crt/crt_renderer.h"
#include "cvdecode/fft_wisdom.h"
#include "cvdecode/field_pipeline.h"
#include "cvdecode/field_reader.h"
#include "crt/phosphor_persistence.h"
#include "crt/picture_composer.h"
#include "crt/shadow_mask.h"
#include "cvdecode/field_progress.h"
#include "cvdecode/run_constants.h"
#include "composite/sample_reader.h"
#include "composite/open_sample_source.h"
#include "cvdecode/decoder_input.h"
#include "crt/transfer_table.h"
#include "cvdecode/settings_table.h"
#include "foundation/composite_signal.h"
#include "foundation/exception.h"
#include "foundation/platform/allocator_tuning.h"
#include "foundation/platform/file_descriptor.h"
#include "foundation/platform/file_status.h"
#include "foundation/platform/interruption.h"
#include "foundation/platform/processors.h"
#include "foundation/platform/terminal.h"
#include "foundation/stream.h"

#include <array>
#include <memory>
#include <vector>

namespace {

// The largest output picture a run accepts each way: far beyond any tube
// picture, small enough for the renderer's images to fit in memory.
constexpr int largestOutputSide = 16384;

// The settings' own checks, then the sizes derived from several of them:
// every refusal comes before any work.
void checkSettings(const RunSettings& settings, const RunConstants& constants)
{
    SettingsTable::check(settings);
    const auto fits = [](int side) { return side >= 1 && side <= largestOutputSide; };
    if (fits(constants.width) && fits(constants.height))
        return;
    throw Exception(String("The settings zoom, aspectRatio and overscan give an output picture of ") +
                    decimal(constants.width) + String(" x ") + decimal(constants.height) +
                    String(" pixels; each side must be 1 to ") + decimal(largestOutputSide) + String("."));
}

CRTRenderer::Settings rendererSettings(const RunSettings& s, const RunConstants& constants)
{
    return constants.placed(SettingsTable::rendererSettings(s));
}

// About the memory one worker holds: its two renderers' float images
// (input, intermediate and output, three floats a pixel) and the samples of
// its records in flight. Settings that reach far beyond the picture make
// these large.
unsigned long long workerBytes(const CRTRenderer::InputWindow& reach, const RunConstants& constants)
{
    const auto rows = static_cast<unsigned long long>(std::max(0, reach.r1 - reach.r0));
    const auto columns = static_cast<unsigned long long>(std::max(0, reach.c1 - reach.c0));
    const auto width = static_cast<unsigned long long>(constants.width);
    const auto height = static_cast<unsigned long long>(constants.height);
    const unsigned long long floats = 3 * (columns * rows + width * rows + width * height);
    return 2 * sizeof(float) * floats + 2 * rows * composite::samplesPerLine;
}

// Workers of a run: threads = 0 takes every processor the process may use.
// No more workers than the input has fields (where that is known), and no more than a quarter of
// the machine's memory holds: the output is the same for any count.
int workerCount(int threads, int fields, unsigned long long perWorker)
{
    int workers = threads == 0 ? availableProcessors() : threads;
    if (fields != FieldProgress::unknown)
        workers = std::min(workers, std::max(1, fields));
    const unsigned long long budget = physicalMemory() / 4;
    if (budget > 0 && perWorker > 0)
        workers = static_cast<int>(std::min<unsigned long long>(workers, std::max(1ULL, budget / perWorker)));
    return workers;
}

// The glow of the phosphor runs through the fields in their order (the
// field pipeline's workers take turns to blend it), so a part of the input
// cannot start with the glow of the fields before it.
void checkPhosphorRun(const RunSettings& s)
{
    if (s.phosphor != 0 && (s.firstField > 0 || s.fieldCount > 0))
        throw Exception(String("The settings firstField and fieldCount decode part of the input, which cannot "
                               "start with the glow of the fields before it: use them with phosphor 0."));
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

String DecoderRun::planningMessage(const String& wisdomPath, const String& saveProblem)
{
    if (saveProblem.length() != 0)
        return String("Planning the FFT transforms for this machine. The result cannot be saved, so the next run "
                      "plans again: ") +
               saveProblem + String("\n");
    return String("Planning the FFT transforms for this machine. This is done once; the result is saved in ") +
           wisdomPath + String("\n");
}

int DecoderRun::run()
{
    const RunSettings& s = _settings;

    // Whatever can fail at once fails before the FFT planning, which takes
    // long on a first run: the settings, the input and the output's folder.
    const RunConstants constants = RunConstants::derive(s);
    checkSettings(s, constants);
    checkPhosphorRun(s);
    // An inputNTSC that no configuration assigned is empty: "Invalid path".
    // A capture's metadata is checked here too, before any output exists,
    // and a video is opened.
    const std::unique_ptr<SampleSource> source = openDecoderInput(s);
    _sound = soundFor(s, *source, _options.tell);
    // The output named "-" is standard output; any other is a file, whose
    // folder is checked now.
    const bool toStandardOutput = s.output == String(standardOutputName);
    const FileSystemObject outputPath(s.output.empty() ? s.inputNTSC + String(".avi") : s.output);
    if (!toStandardOutput)
        checkCanCreate(outputPath, String("File open error"));
    // The writers take the output by its text, in which "-" is standard output.
    const String outputName = toStandardOutput ? s.output : outputPath.valid() ? outputPath.path() : String();

    // The wisdom is exported and FFTW cleaned up when `wisdom` goes, after
    // every object below that holds plans.
    const FFTWisdom wisdom(wisdomPath().systemPath());
    if (!wisdom.imported())
        _options.tell(planningMessage(wisdom.path(), wisdom.saveProblem()));
    CompositeDecoder decoder(_options.plannerFlags);

    const TransferTable table(s.showClipping);
    std::array<CRTRenderer, 2> renderers;

    DecoderSettings decoderSettings = SettingsTable::decoderSettings(s);
    decoderSettings.blocksPerLine = constants.blocksPerLine;
    decoder.setParameters(decoderSettings);

    const CRTRenderer::InputWindow reach = CRTRenderer::inputWindowFor(rendererSettings(s, constants));
    if (reach.r0 < -SampleReader::maximumRowsAbove)
        throw Exception(String("The settings overscan, zoom, scanlineProfile, scanlineWidth and verticalLobes reach ") +
                        decimal(-reach.r0) + String(" lines above the picture; at most ") +
                        decimal(SampleReader::maximumRowsAbove) + String(" can be read."));
    const int workers = workerCount(
        s.threads, FieldProgress::estimateFields(source->expectedLength()), workerBytes(reach, constants));
    if (workers > 1 || s.firstField > 0 || s.fieldCount > 0)
        return runRecords(workers, decoder, decoderSettings, constants, reach, *source, outputName);

    AVIWriter writer;
    writer.setSound(_sound);
    writer.open(outputName, constants.width, constants.height, RunConstants::frameRateNumerator,
                RunConstants::frameRateDenominator, s.compressor);
    const Bitmap bitmap{writer.bits(), writer.stride(), constants.width, constants.height};
    std::vector<unsigned char> decodedLine(3 * static_cast<std::size_t>(constants.decodedPixels()));
    const PictureComposer composer(table, constants.decodedPixels(), constants.storedLines);
    // The glow runs through the fields in their order.
    PhosphorPersistence phosphor(s.phosphor, constants.width, constants.height);

    for (CRTRenderer& renderer : renderers) {
        renderer.setSettings(rendererSettings(s, constants));
        renderer.prepare();
    }
    SampleReader reader(*source, reach.c0, reach.r0, s.combFilter);
    decoder.buildFilters();
    decoder.setBurst(initialBurst);

    reader.start();
    std::unique_ptr<FieldProgress> progress;
    if (_options.showProgress)
        progress
            = std::make_unique<FieldProgress>(_options.tell, FieldProgress::estimateFields(source->expectedLength()));

    // A request to stop is taken between fields: the frame in hand is
    // finished and the file closed, then the run ends as interrupted.
    Interruption::install();
    for (int field = 0; !Interruption::requested() && reader.nextField(); ++field) {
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
        renderer.render(
            [&](FloatImage& strip, std::ptrdiff_t first, std::ptrdiff_t end) {
                phosphor.blend(strip, first, end);
                composer.encodeColumns(strip, bitmap, first, end);
            },
            CRTRenderer::Strips::passing);
        writer.writeFrame();
        if (progress)
            progress->fieldDone();
    }
    if (progress)
        progress->finish();
    writer.close();
    Interruption::throwIfRequested();
    source->finish();
    return writer.frameCounter();
}

int DecoderRun::runRecords(int workers, const CompositeDecoder& decoder, const DecoderSettings& decoderSettings,
                           const RunConstants& constants, const CRTRenderer::InputWindow& reach, SampleSource& source,
                           const String& outputName)
{
    const RunSettings& s = _settings;
    const CRTRenderer::Settings rendering = rendererSettings(s, constants);
    const FieldStage::Settings stage{decoderSettings, rendering, s.showClipping, constants.decodedPixels(),
                                     constants.storedLines};
    const FieldPipeline::Output output{outputName.toStdString(),
                                       constants.width,
                                       constants.height,
                                       RunConstants::frameRateNumerator,
                                       RunConstants::frameRateDenominator,
                                       s.compressor.toStdString(),
                                       s.phosphor};
    std::unique_ptr<FieldPipeline> pipeline;
    AVIWriter writer;
    if (workers > 1) {
        keepLargeBlocksInHeaps();
        pipeline = std::make_unique<FieldPipeline>(workers, stage, decoder.transforms(), output, _sound);
    } else {
        writer.setSound(_sound);
        writer.open(outputName, output.width, output.height, output.rateNumerator, output.rateDenominator,
                    s.compressor);
    }

    SampleReader reader(source, reach.c0, reach.r0, s.combFilter);
    reader.start();
    FieldReader fields(reader, rendering, constants, decoder.lineReach());
    std::unique_ptr<FieldProgress> progress;
    if (_options.showProgress) {
        const int fields = FieldProgress::estimateFields(source.expectedLength());
        int estimate = fields == FieldProgress::unknown ? fields : std::max(1, fields - s.firstField);
        if (s.fieldCount > 0)
            estimate = std::min(estimate, s.fieldCount);
        progress = std::make_unique<FieldProgress>(_options.tell, estimate);
    }

    // The fields before the range are read all the same: they carry the
    // burst and the rows that the fields of the range take over. Frames
    // are numbered from the range's first field.
    // A request to stop is taken between fields, as in the loop on one
    // thread: the frames read so far are written and the file closed.
    Interruption::install();
    const auto read = [&](FieldRecord& record) {
        while (!Interruption::requested() && fields.next(record)) {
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
    Interruption::throwIfRequested();
    source.finish();
    return frames;
}
