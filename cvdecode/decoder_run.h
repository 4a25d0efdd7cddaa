#pragma once
// One run of cvdecode from its settings to the finished AVI file. The
// program reads the configuration into a RunSettings record and hands it
// over with the configuration file's path (a wisdom file that the settings
// name lies next to it; by default it is the user's). The run checks the settings, opens the sample file and checks
// that the output can be created, all before the long FFT planning; then it imports the FFT wisdom and creates the
// decoder with its plans. Then one field loop turns every field into one frame: the reader makes a self-contained
// record of each field (whatever carries from one field to the next, the burst and the rows above, stays in the
// reader), a field stage renders it, adding the phosphor's glow of the fields before it in field order, and the AVI
// writer writes the frames in order. With one thread the loop runs on the calling thread; with more, the field
// pipeline's workers render the records and its writer thread writes them.
// Everything it creates is released in reverse order when it ends, also by
// an exception: the writer (the file stays complete and readable), the
// field stages, the decoder, then the wisdom is exported and FFTW cleaned
// up, and the input last.
#include "crt/crt_renderer.h"
#include "cvdecode/run_geometry.h"
#include "cvdecode/run_settings.h"
#include "foundation/file_system_object.h"
#include "foundation/platform/sound_track.h"
#include "foundation/string.h"

#include <functional>
#include <vector>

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
    // The configuration files the run was read from (the main one and its
    // includes), which neither the output nor the wisdom may replace.
    std::vector<String> configurationFiles;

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
    // configuration file's directory, or when it is empty the user's cache
    // folder's cvdecode/wisdom, shared by every working folder.
    FileSystemObject wisdomPath() const;

    static String planningMessage(const String& wisdomPath, const String& saveProblem = String());

private:
    // The field loop over field records, on this thread for one worker or
    // spread over worker threads; the same frames either way. `reach` is
    // the renderers' input window.
    int runRecords(int workers, const CompositeDecoder& decoder, const struct DecoderSettings& decoderSettings,
                   const RunGeometry& constants, const CRTRenderer::InputWindow& reach, SampleSource& source,
                   const String& outputName);

    RunSettings _settings;
    FileSystemObject _configurationFile;
    RunOptions _options;
    SoundRequest _sound; // the output's sound, found when the input is opened
};
