#pragma once
// cvdecode: decodes a composite sample file into a video file of the
// picture a colour tube would show. The first argument is a sample file
// (".ntsc" or ".tbc", decoded with the settings of default.config, or of the
// built-in copy when the current directory has none) or a configuration
// file, which a sample file may follow as the input; later name=value
// arguments set single settings after it. Mistakes on the command line fail
// before any work. run() declares the settings, loads the configuration,
// applies those arguments, reads the settings into a record and hands it to
// a DecoderRun; the configuration object is released last. A failure ends
// the run with its message and exit status 1. With --help, -h or --version
// the program only writes its answer; without an argument it writes the
// syntax line and exits with 1. A run that succeeds on a terminal ends with
// one line saying what it wrote.
#include "foundation/program.h"

namespace cvdecode {

class Program : public ProgramBase
{
public:
    void run() override;

private:
    // Writes the syntax line, the help or the version when the arguments
    // ask for it; whether they did.
    bool answerOption();
};

} // namespace cvdecode
