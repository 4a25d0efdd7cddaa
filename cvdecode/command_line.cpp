#include "cvdecode/command_line.h"

#include "composite/open_sample_source.h"
#include "cvdecode/decoder_input.h"

#include <algorithm>

namespace {

unsigned char lowerCase(unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c; }

} // namespace

bool CommandLine::isSampleFile(const String& name)
{
    static constexpr char suffix[] = ".ntsc";
    constexpr int n = sizeof suffix - 1;
    if (isCaptureFile(name) || isVideoFile(name) || isStandardInput(name))
        return true;
    if (name.length() < n)
        return false;
    const unsigned char* const tail = name.data() + (name.length() - n);
    for (int i = 0; i < n; ++i)
        if (lowerCase(tail[i]) != static_cast<unsigned char>(suffix[i]))
            return false;
    return true;
}

CommandLine CommandLine::classify(const Array<String>& argv)
{
    CommandLine line;
    line.sampleFileArgument = isSampleFile(argv[1]);
    line.configurationFile = line.sampleFileArgument ? String(defaultConfiguration) : argv[1];
    // A sample file stays in the list for the configuration to pick up; a
    // configuration file is consumed by the first element.
    const int first = line.sampleFileArgument ? 1 : 2;
    const int count = 1 + std::max(0, argv.count() - first);
    line.arguments = Array<String>(count);
    line.arguments[0] = argv[0] + String(" ") + line.configurationFile;
    for (int i = first; i < argv.count(); ++i)
        line.arguments[1 + i - first] = argv[i];
    return line;
}

String CommandLine::syntax(const String& program)
{
    return String("Syntax: ") + program + String(" <input file name>(.ntsc|.config)\n");
}

std::vector<SettingArgument> CommandLine::settingArguments(const Array<String>& argv,
                                                           const std::function<bool(const String&)>& isSetting)
{
    std::vector<SettingArgument> settings;
    for (int i = 2; i < argv.count(); ++i) {
        const std::size_t equals = argv[i].view().find('=');
        if (equals == std::string_view::npos)
            continue;
        const int split = static_cast<int>(equals);
        const String name = argv[i].slice(0, split);
        if (isSetting(name))
            settings.push_back({i, name, argv[i].slice(split + 1), argv[i]});
    }
    return settings;
}

String CommandLine::help(const String& program, const String& settingsListing)
{
    return String("Syntax: ") + program + " <input file name>(.ntsc|.config) [setting=value ...]\n" + "        "
        + program + " --help | -h | --version\n\n"
        + "Decodes a composite NTSC sample file (.ntsc) and writes the picture that a colour tube would show as a\n"
          "video file, one frame per field at 60000/1001 frames per second. The settings come from default.config\n"
          "(the built-in copy when the folder has none) or from the configuration file given, and setting=value\n"
          "arguments then change single settings, written as in a configuration file (zoom=3, overscan=1/20).\n"
          "A video file (.mp4, .mkv, .avi and the other containers) is made into the composite signal as it is\n"
          "read and decoded the same way, keeping its length, its whole picture and its sound (see timing, fit\n"
          "and audio); - reads a sample stream from standard input.\n\n"
          "Settings:\n"
        + settingsListing;
}
