#pragma once
// What cvdecode makes of its command line. The one argument is either a
// composite sample file or a capture (it ends in ".ntsc" or ".tbc", in any
// letter case), decoded with the settings of "default.config", or a
// configuration file of any other name. The configuration sees the rest of
// the command line as its `arguments` list: element 0 names the program and
// the configuration file, and with a sample file argument element 1 is that
// file.
#include "foundation/array.h"
#include "foundation/string.h"

struct CommandLine
{
    static constexpr const char defaultConfiguration[] = "default.config";

    String configurationFile;  // as given, before it is resolved
    bool sampleFileArgument = false;
    Array<String> arguments;   // the configuration's `arguments`

    // Needs at least the program name and one argument.
    static CommandLine classify(const Array<String>& argv);
    // Whether the name ends in ".ntsc" or ".tbc", compared without regard to case.
    static bool isSampleFile(const String& name);
    // "Syntax: " + program + " <input file name>(.ntsc|.config)\n"
    static String syntax(const String& program);
};
