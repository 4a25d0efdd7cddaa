#pragma once
// One run of cvdecode from its settings to the finished AVI file. The
// program reads the configuration into a RunSettings record and hands it
// over with the configuration file's path (the wisdom file lies next to
// it). The run checks the settings, opens the sample file and checks that
// the output can be created, all before the long FFT planning; then it
// imports the FFT wisdom, creates the decoder with its plans, two renderers
// (alternate fields take alternate renderers, so each keeps the kernels of
// its field's vertical phase) and the AVI writer, and turns every field into
// one frame, adding the phosphor's glow of the fields before it in field
// order. With more than one thread, or for a range of fields, the same
// frames come from the field pipeline instead: the loop here reads the
// fields into self-contained records, which workers render and one writer
// writes in order. Everything it creates is released in reverse order when
// it ends, also by an exception: the writer (the file stays complete and
// readable), the renderers, the decoder, then the wisdom is exported and
// FFTW cleaned up, and the input last.
#include "crt/crt_renderer.h"
#include "cvdecode/run_constants.h"
#include "cvdecode/run_settings.h"
#include "foundation/file_system_object.h"
#include "foundation/platform/sound_track.h"
#include "foundation/string.h"

#include <functional>

class CompositeDecoder;
class SampleSource;

struct RunOptions
{
    // FFTW's planner flags: exhaustive planning (flag 8) with the imported
    // wisdom; tests plan with the estimate (64) to save the planning time.
    unsigned plannerFlags = 8;
    // Messages for the person running the program (standard error).
    std::function<void(const String&)> tell;
    // Whether to keep a progress line up to date through `tell`.
    bool showProgress = false;

    // Standard error, with progress when it is a terminal.
    static RunOptions forTerminal();
};

class DecoderRun
{
public:
    // The output setting that sends the video to standard output.
    static constexpr char standardOutputName[] = "-";

    DecoderRun(const RunSettings& settings, const FileSystemObject& configurationFile,
               RunOptions options = RunOptions::forTerminal());

    // Decodes the whole input; returns the number of frames written.
    int run();

    // Where the wisdom of this run is kept: fftWisdom resolved against the
    // configuration file's directory.
    FileSystemObject wisdomPath() const;

    static String planningMessage(const String& wisdomPath, const String& saveProblem = String());

private:
    // The field loop over field records, spread over worker threads or, for
    // a range of fields on one thread, on this one; the same frames as the
    // loop on this thread. `reach` is the renderers' input window.
    int runRecords(int workers, const CompositeDecoder& decoder, const struct DecoderSettings& decoderSettings,
                   const RunConstants& constants, const CRTRenderer::InputWindow& reach, SampleSource& source,
                   const String& outputName);

    RunSettings _settings;
    FileSystemObject _configurationFile;
    RunOptions _options;
    SoundRequest _sound; // the output's sound, found when the input is opened
};
