#pragma once
// What cvdecode makes of its command line. The one argument is either a
// composite sample file or a capture (it ends in ".ntsc" or ".tbc", in any
// letter case), decoded with the settings of "default.config", or a
// configuration file of any other name. The configuration sees the rest of
// the command line as its `arguments` list: element 0 names the program and
// the configuration file, and with a sample file argument element 1 is that
// file. Any later argument of the form name=value, where name is a setting,
// also sets that setting after the configuration has run.
#include "config/config_file.h"
#include "foundation/array.h"
#include "foundation/string.h"

#include <functional>
#include <vector>

// A setting given on the command line: argument `position` (its index in
// the program's arguments, the program being 0) read name=value.
struct SettingArgument
{
    int position = 0;
    String name;
    String value;
    String text;   // the whole argument
};

struct CommandLine
{
    static constexpr const char defaultConfiguration[] = "default.config";

    String configurationFile;  // as given, before it is resolved
    bool sampleFileArgument = false;
    Array<String> arguments;   // the configuration's `arguments`

    // Needs at least the program name and one argument.
    static CommandLine classify(const Array<String>& argv);
    // The arguments after the first that read name=value with a name for
    // which isSetting holds, in order. The value is everything after the
    // first "=".
    static std::vector<SettingArgument> settingArguments(const Array<String>& argv,
                                                         const std::function<bool(const String&)>& isSetting);
    // Declares the configuration's `arguments`: an array of strings indexed
    // by Integer.
    static void declareArguments(ConfigFile& config, const Array<String>& arguments);
    // Whether the name ends in ".ntsc" or ".tbc", compared without regard to case.
    static bool isSampleFile(const String& name);
    // "Syntax: " + program + " <input file name>(.ntsc|.config)\n"
    static String syntax(const String& program);
    // The syntax, what the program does, and the listing of its settings.
    static String help(const String& program, const String& settingsListing);
};
