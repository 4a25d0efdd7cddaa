#include "cvdecode/decoder_run.h"

#include "composite/composite_decoder.h"
#include "composite/composite_signal.h"
#include "composite/open_sample_source.h"
#include "composite/sample_reader.h"
#include "composite/tbc_sample_source.h"
#include "crt/crt_renderer.h"
#include "crt/phosphor_persistence.h"
#include "crt/picture_composer.h"
#include "crt/shadow_mask.h"
#include "crt/transfer_table.h"
#include "cvdecode/decoder_input.h"
#include "cvdecode/fft_wisdom.h"
#include "cvdecode/field_pipeline.h"
#include "cvdecode/field_progress.h"
#include "cvdecode/field_reader.h"
#include "cvdecode/memory_budget.h"
#include "cvdecode/run_geometry.h"
#include "cvdecode/settings_table.h"
#include "foundation/exception.h"
#include "foundation/platform/allocator_tuning.h"
#include "foundation/platform/file_descriptor.h"
#include "foundation/platform/file_status.h"
#include "foundation/platform/interruption.h"
#include "foundation/platform/processors.h"
#include "foundation/platform/replacing_file.h"
#include "foundation/platform/terminal.h"
#include "foundation/platform/user_folders.h"
#include "foundation/program.h"
#include "foundation/stream.h"
#include "media/video_file_writer.h"

#include <cmath>
#include <memory>
#include <string_view>

namespace {

// The largest output picture a run accepts each way: far beyond any tube
// picture, small enough for the renderer's images to fit in memory.
constexpr int largestOutputSide = 16384;

// The settings' own checks, then the sizes derived from several of them:
// every refusal comes before any work.
void checkSettings(const RunSettings& settings, const RunGeometry& constants)
{
    SettingsTable::check(settings);
    if (settings.paperWhite > settings.peakLuminance)
        throw Exception("The setting paperWhite must not be above peakLuminance.");
    // The plain picture is the decoder's own 8-bit codes: there is no
    // tube's light to lay on the perceptual scale.
    if (settings.hdr != 0 && constants.plain)
        throw Exception("The setting hdr is 1, but tube is 0: HDR output needs the tube's light (tube=1).");
    const auto fits = [](int side) { return side >= 1 && side <= largestOutputSide; };
    if (!fits(constants.width) || !fits(constants.height))
        throw Exception(String("The settings zoom, aspectRatio and overscan give an output picture of ")
                        + decimal(constants.width) + String(" x ") + decimal(constants.height)
                        + String(" pixels; each side must be 1 to ") + decimal(largestOutputSide) + String("."));
    // The red and blue sub-pixels sit a third of the separation either side
    // of green, in output pixels: beyond the picture's width they show
    // nothing of it, and the renderer's reach (and memory) grows with them.
    const double separationBound = 3.0 * constants.width;
    if (std::abs(settings.subPixelSeparation) > separationBound)
        throw Exception(String("The setting subPixelSeparation must be within -") + decimal(constants.width * 3)
                        + String(" to ") + decimal(constants.width * 3)
                        + String(", three times the output width: a sub-pixel further off than the picture is "
                                 "wide shows nothing of it."));
}

VideoColour videoColour(const RunSettings& s) { return {s.hdr != 0, s.peakLuminance, s.paperWhite}; }

// About the memory one worker holds: its two renderers' float images
// (input, intermediate and output, three floats a pixel, and with the glow
// or a face that changes the picture, their grids and the face's picture)
// and the samples of its records in flight. Settings that reach far beyond
// the picture make these large.
unsigned long long workerBytes(const CRTRenderer::InputWindow& reach, const RunGeometry& constants,
                               const CRTRenderer::Settings& renderer)
{
    const auto rows = static_cast<unsigned long long>(std::max(0, reach.r1 - reach.r0));
    const auto columns = static_cast<unsigned long long>(std::max(0, reach.c1 - reach.c0));
    const auto width = static_cast<unsigned long long>(constants.width);
    const auto height = static_cast<unsigned long long>(constants.height);
    const unsigned long long floats = 3 * (columns * rows + width * rows + width * height);
    return 2 * sizeof(float) * floats + 2 * rows * composite::samplesPerLine + 2 * CRTRenderer::glassBytes(renderer);
}

// Workers of a run: threads = 0 takes every processor the process may use.
// No more workers than the input has fields (where that is known), and no
// more than a quarter of the machine's memory holds: the output is the same
// for any count.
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
    if (s.tube != 0 && s.phosphor != 0 && (s.firstField > 0 || s.fieldCount > 0))
        throw Exception(String("The settings firstField and fieldCount decode part of the input, which cannot "
                               "start with the glow of the fields before it: use them with phosphor 0."));
}

// A file of the run by its part in it and its path as the user gave it.
struct RunFile
{
    const char* role;
    String path;
};

// The files a run reads: its input (a sample file, a capture or a video;
// standard input is no file of a name), the capture's metadata beside a
// .tbc, the file of the sound and the configuration files.
// The further files a capture is read with: a pair's chroma file (the
// `chroma` setting's, else the one beside a .tbc) and a CVBS capture's
// NAME.meta and NAME.cvbsc.
std::vector<RunFile> captureCompanions(const FileSystemObject& input, const String& chroma)
{
    std::vector<RunFile> files;
    const String name = input.name();
    const auto beside = [&](std::size_t suffixLength, const char* other) {
        const std::string_view text = name.view();
        return input.parent().child(String(text.substr(0, text.size() - suffixLength)) + String(other)).path();
    };
    if (endsWithIgnoringCase(name.view(), ".tbc") && chroma != String("none"))
        files.push_back(
            {"chroma", chroma.empty() ? TbcSampleSource::chromaBeside(input).path() : FileSystemObject(chroma).path()});
    if (endsWithIgnoringCase(name.view(), ".cvbs"))
        files.push_back({"metadata", beside(5, ".meta")});
    if (endsWithIgnoringCase(name.view(), ".cvbsy")) {
        files.push_back({"metadata", beside(6, ".meta")});
        files.push_back({"chroma", beside(6, ".cvbsc")});
    }
    return files;
}

std::vector<RunFile> filesRead(const FileSystemObject& input, bool standardInput, const SoundRequest& sound,
                               const String& chroma, const std::vector<String>& configurations)
{
    std::vector<RunFile> files;
    if (!standardInput)
        files.push_back({"input", input.path()});
    if (sound.wanted())
        files.push_back({"audio", String(std::string_view(sound.path))});
    if (isCaptureFile(input.name()))
        for (const char* suffix : {".db", ".json"})
            files.push_back({"metadata", input.parent().child(input.name() + String(suffix)).path()});
    for (const RunFile& file : captureCompanions(input, chroma))
        files.push_back(file);
    for (const String& configuration : configurations)
        files.push_back({"configuration", configuration});
    return files;
}

// Before anything is written: the output and the wisdom replace no file
// that the run reads, nor each other (a path, a link or a hard link to it).
void checkWritesApart(const std::vector<RunFile>& written, const std::vector<RunFile>& read)
{
    const auto refuse = [](const RunFile& one, const RunFile& other) {
        throw Exception(String("The ") + String(one.role) + String(" ") + one.path + String(" is the ")
                        + String(other.role) + String(" ") + other.path + String("."));
    };
    for (std::size_t i = 0; i < written.size(); ++i) {
        for (const RunFile& file : read)
            if (sameFile(written[i].path, file.path))
                refuse(written[i], file);
        for (std::size_t j = i + 1; j < written.size(); ++j)
            if (sameFile(written[i].path, written[j].path))
                refuse(written[i], written[j]);
    }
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
    if (!_settings.fftWisdom.empty())
        return FileSystemObject(_settings.fftWisdom, _configurationFile.parent(), false);
    const String cache = userCacheFolder();
    if (!cache.empty())
        return FileSystemObject(cache + String("/cvdecode/wisdom"));
    // No home folder of any kind: beside the configuration, as a name would be.
    return FileSystemObject(String("wisdom"), _configurationFile.parent(), false);
}

String DecoderRun::planningMessage(const String& wisdomPath, const String& saveProblem)
{
    if (saveProblem.length() != 0)
        return String("Planning the FFT transforms for this machine. The result cannot be saved, so the next run "
                      "plans again: ")
            + saveProblem + String("\n");
    return String("Planning the FFT transforms for this machine. This is done once; the result is saved in ")
        + wisdomPath + String("\n");
}

int DecoderRun::run()
{
    const RunSettings& s = _settings;

    // Whatever can fail at once fails before the FFT planning, which takes
    // long on a first run: the settings, the input and the output's folder.
    const RunGeometry constants = RunGeometry::derive(s);
    checkSettings(s, constants);
    checkPhosphorRun(s);
    // An inputNTSC that no configuration assigned is empty: "Invalid path".
    // A capture's metadata is checked here too, before any output exists,
    // and a video is opened, its sound and the audio file with it.
    const FileSystemObject inputPath(s.inputNTSC);
    SourceOptions sourceOptions;
    sourceOptions.chroma = s.chroma;
    sourceOptions.dropouts = s.dropouts;
    sourceOptions.tell = _options.tell;
    const std::unique_ptr<SampleSource> source = openDecoderInput(s, sourceOptions);
    if (source->length() != SampleSource::unknownLength)
        SampleReader::checkLength(source->length(), inputPath.path());
    _sound = soundFor(s, *source, _options.tell);
    // The output named "-" is standard output; any other is a file, whose
    // folder is checked now.
    const bool toStandardOutput = s.output == String(standardOutputName);
    // The process started with it closed: the video would go nowhere.
    if (toStandardOutput && ProgramBase::consoleHandle() == FileDescriptor::none)
        throw Exception("File open error : standard output is closed, so output=- has nowhere to go");
    const String outputText = s.output.empty() ? s.inputNTSC + String(".avi") : s.output;
    // "sub/" and links that lead nowhere are refused by the text as given.
    if (!toStandardOutput)
        ReplacingFile::resolvedTarget(outputText, String("File open error : ") + outputText);
    const FileSystemObject outputPath(outputText);
    if (!toStandardOutput)
        checkCanCreate(outputPath, String("File open error"));
    std::vector<RunFile> written{{"wisdom", wisdomPath().path()}};
    if (!toStandardOutput)
        written.insert(written.begin(), RunFile{"output", outputPath.path()});
    checkWritesApart(written,
                     filesRead(inputPath, isStandardInput(s.inputNTSC), _sound, s.chroma, _options.configurationFiles));
    // The writers take the output by its text, in which "-" is standard output.
    const String outputName = toStandardOutput ? s.output : outputPath.valid() ? outputPath.path() : String();

    // The wisdom is exported and FFTW cleaned up when `wisdom` goes, after
    // every object below that holds plans.
    // The user's cache folder may be new; if it cannot be made, the wisdom
    // cannot be saved, which the run says.
    if (s.fftWisdom.empty())
        makeUserFolders(wisdomPath().parent().path());
    const FFTWisdom wisdom(wisdomPath().systemPath());
    if (wisdom.kept())
        _options.tell(String("Planning the FFT transforms for this machine. The file ") + wisdom.path()
                      + String(" holds no FFT wisdom, so it is kept as it is and the result is not saved.\n"));
    else if (!wisdom.imported())
        _options.tell(planningMessage(wisdom.path(), wisdom.saveProblem()));
    CompositeDecoder decoder(_options.plannerFlags);

    const DecoderSettings decoderSettings = SettingsTable::decoderSettings(s, constants);
    decoder.setParameters(decoderSettings);

    const CRTRenderer::Settings renderer = SettingsTable::rendererSettings(s, constants);
    const CRTRenderer::InputWindow reach = constants.readerReach(renderer);
    if (reach.r0 < -SampleReader::maximumRowsAbove)
        throw Exception(String("The settings overscan, zoom, scanlineProfile, scanlineWidth and verticalLobes reach ")
                        + decimal(-reach.r0) + String(" lines above the picture; at most ")
                        + decimal(SampleReader::maximumRowsAbove) + String(" can be read."));
    MemoryBudget::check(s.threads, workerBytes(reach, constants, renderer), physicalMemory());
    const int workers = workerCount(s.threads, FieldProgress::estimateFields(source->expectedLength()),
                                    workerBytes(reach, constants, renderer));
    // A request to stop that came while planning ends the run before any
    // output is made.
    Interruption::throwIfRequested();
    return runRecords(workers, decoder, decoderSettings, constants, reach, *source, outputName);
}

int DecoderRun::runRecords(int workers, const CompositeDecoder& decoder, const DecoderSettings& decoderSettings,
                           const RunGeometry& constants, const CRTRenderer::InputWindow& reach, SampleSource& source,
                           const String& outputName)
{
    const RunSettings& s = _settings;
    const CRTRenderer::Settings rendering = SettingsTable::rendererSettings(s, constants);
    const FieldStage::Settings stage{decoderSettings,       rendering,
                                     s.showClipping,        constants.decodedPixels(),
                                     constants.storedLines, RunGeometry::firstPixelFor(reach.c0),
                                     constants.plain,       videoColour(s)};
    const FieldPipeline::Output output{outputName.toStdString(),
                                       constants.width,
                                       constants.height,
                                       RunGeometry::frameRateNumerator,
                                       RunGeometry::frameRateDenominator,
                                       s.compressor.toStdString(),
                                       constants.plain ? 0 : s.phosphor,
                                       videoColour(s)};
    std::unique_ptr<FieldPipeline> pipeline;
    VideoFileWriter writer;
    if (workers > 1) {
        keepLargeBlocksInHeaps();
        pipeline = std::make_unique<FieldPipeline>(workers, stage, decoder.transforms(), output, _sound);
    } else {
        writer.setSound(_sound);
        writer.open(outputName, output.width, output.height, output.rateNumerator, output.rateDenominator, s.compressor,
                    output.colour);
    }

    SampleReader reader(source, RunGeometry::readerLeftColumn(reach.c0), reach.r0, s.combFilter);
    reader.start();
    FieldReader fields(reader, rendering, constants, decoder.lineReach(), s.combFilter == 3);
    std::unique_ptr<FieldProgress> progress;
    if (_options.showProgress) {
        // A stream's fields are counted without a total, unless the range
        // gives one.
        const int inInput = FieldProgress::estimateFields(source.expectedLength());
        int estimate = inInput == FieldProgress::unknown ? inInput : std::max(1, inInput - s.firstField);
        if (s.fieldCount > 0)
            estimate = estimate == FieldProgress::unknown ? s.fieldCount : std::min(estimate, s.fieldCount);
        progress = std::make_unique<FieldProgress>(_options.tell, estimate);
    }

    // The fields before the range are read all the same: they carry the
    // burst and the rows that the fields of the range take over. Frames
    // are numbered from the range's first field.
    // A request to stop is taken between fields: the frames read so far are
    // written and the file closed.
    Interruption::install();
    int fieldsSeen = 0;
    const auto read = [&](FieldRecord& record) {
        while (!Interruption::requested() && fields.next(record)) {
            fieldsSeen = record.index + 1;
            if (record.index < s.firstField)
                continue;
            if (s.fieldCount > 0 && record.index - s.firstField >= s.fieldCount)
                return false;
            record.index -= s.firstField;
            return true;
        }
        // A range that starts past the end would give an empty file that
        // looks like success.
        if (s.firstField > 0 && fieldsSeen <= s.firstField && !Interruption::requested())
            throw Exception(String("The setting firstField is ") + decimal(s.firstField)
                            + String(", past the end of the input, which holds ") + decimal(fieldsSeen)
                            + String(fieldsSeen == 1 ? " field." : " fields."));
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
        // One thread: the records are rendered here as they are read, each
        // strip through the glow in field order and straight into the
        // writer's bitmap.
        FieldStage field(stage, decoder.transforms());
        PhosphorPersistence phosphor(output.phosphor, constants.width, constants.height);
        FieldStage::StripStep glow;
        if (phosphor.active())
            glow = [&](FloatImage& picture, std::ptrdiff_t first, std::ptrdiff_t end, bool) {
                phosphor.blend(picture, first, end);
                return true;
            };
        const Bitmap bitmap{writer.bits(), writer.stride(), constants.width, constants.height};
        FieldRecord record;
        while (read(record)) {
            field.render(record, bitmap, glow);
            writer.writeFrame();
            written(writer.frameCounter());
        }
        writer.close(!Interruption::requested());
        frames = writer.frameCounter();
    }
    if (progress)
        progress->finish();
    Interruption::throwIfRequested();
    source.finish();
    return frames;
}
