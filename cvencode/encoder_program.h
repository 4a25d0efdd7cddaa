#pragma once
// cvencode: turns the first video stream of a video file into a composite
// sample file (by default named after it: the argument followed by ".ntsc";
// or standard output, or a CVBS capture), one field of 238875 samples per
// frame (or as the setting timing says), the fields following the
// four-field colour sequence. run() owns everything it opens and releases it in reverse order,
// also when a failure ends the run; the framework then prints the failure's
// message and the program exits with status 1. Fields written before a
// failure stay in the output file. --help and --version answer instead.
#include "foundation/program.h"

namespace cvencode {

class Program : public ProgramBase
{
public:
    void run() override;

    // "Syntax: " + program + " <input file name>|- [<output file name>...]
    // [SETTING=VALUE ...]\n"
    static String syntax(const String& program);
    // The syntax and what the program does.
    static String help(const String& program);

private:
    // Writes the syntax line, the help or the version when the arguments
    // ask for it; whether they did. Refuses unknown options.
    bool answerOption();
};

} // namespace cvencode
