#pragma once
// What cvdecode makes of its command line. The first argument is either an
// input (one of the input kinds below: a sample file or capture by its
// suffix in any letter case, a video by its container's extension, "-" for
// standard input), decoded with the settings of "default.config", or a configuration
// file of any other name; an input file after a configuration is the input,
// as if inputNTSC were set to it after the configuration had run. The
// configuration sees the rest of the command line as its `arguments` list:
// element 0 names the program and the configuration file, and with an input
// file first element 1 is that file. Every later argument of the form
// name=value sets the setting of that name after the configuration has run;
// a name that is no setting, or an argument that reads as an option the
// program does not have, fails before any work, so that no mistake passes
// silently.
#include "config/config_file.h"
#include "foundation/array.h"
#include "foundation/string.h"

#include <span>
#include <vector>

// A setting given on the command line: argument `position` (its index in
// the program's arguments, the program being 0) read name=value. An input
// file after a configuration is one too, for inputNTSC, taken as its text
// whatever it holds.
struct SettingArgument
{
    int position = 0;
    String name;
    String value;
    String text; // the whole argument
    bool literal = false;
};

struct CommandLine
{
    static constexpr const char defaultConfiguration[] = "default.config";

    // A kind of input the program reads, known by its suffix or by a test
    // of its own; the syntax line and the help name every kind.
    struct InputKind
    {
        const char* name; // the suffix, or what the help calls a kind with its own test
        const char* meaning;
        const char* syntax = nullptr; // how the syntax line names a kind with its own test
        bool (*matches)(const String& name) = nullptr;
        String (*listing)() = nullptr; // what the help adds to the meaning
    };
    static std::span<const InputKind> inputKinds();

    String configurationFile; // as given, before it is resolved
    bool sampleFileArgument = false;
    Array<String> arguments; // the configuration's `arguments`

    // Needs at least the program name and one argument.
    static CommandLine classify(const Array<String>& argv);
    // The setting arguments, in order: every argument after the first that
    // reads name=value (name an identifier, the value all after the first
    // "="), and the first input file after a configuration. Fails with
    // "Unknown option ..." for an argument that starts with "-" and is no
    // option, and with "Unknown setting ..." (and the closest of `settings`
    // when one is within two edits) for a name that is no setting.
    static std::vector<SettingArgument> settingArguments(const Array<String>& argv, std::span<const String> settings);
    // Declares the configuration's `arguments`: an array of strings indexed
    // by Integer.
    static void declareArguments(ConfigFile& config, const Array<String>& arguments);
    // Whether the name is of an input kind: its own test, or the name ends
    // in its suffix, compared without regard to case.
    static bool isSampleFile(const String& name);
    // -h, --help and --version; "-" alone is a name (standard input or
    // output where a setting takes one).
    static bool isKnownOption(const String& argument);
    // The name among `names` fewest edits (insertions, deletions,
    // replacements) away from `name`, if at most two; else empty.
    static String closestName(const String& name, std::span<const String> names);
    // "Syntax: " + program + the forms of the arguments, every input kind
    // named, and a line feed.
    static String syntax(const String& program);
    // The syntax, what the program does, the exit statuses and the listing
    // of its settings.
    static String help(const String& program, const String& settingsListing);
};
