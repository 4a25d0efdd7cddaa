#include "cvdecode/command_line.h"

#include "composite/open_sample_source.h"

#include <algorithm>

namespace {

unsigned char lowerCase(unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c; }

} // namespace

bool CommandLine::isSampleFile(const String& name)
{
    static constexpr char suffix[] = ".ntsc";
    constexpr int n = sizeof suffix - 1;
    if (isCaptureFile(name))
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
