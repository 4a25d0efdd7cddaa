/*
 * Sorts the arguments after the input: one with an identifier before its first "=" is a setting,
 * anything else is the output. Both forms of the output pass through one check, which refuses a
 * second output or an unsuitable name. The first mistake throws, so a caller gets a complete
 * result or none.
 */
#include "cvencode/encoder_command_line.h"

#include "cvencode/signal_output.h"
#include "foundation/exception.h"

#include <algorithm>
#include <string_view>

namespace {

// A value may come quoted as in a configuration file: timing="time".
String unquoted(const String& text)
{
    // Only one surrounding pair of quotes goes; a lone or unmatched quote stays part of the value.
    const std::string_view v = text.view();
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"')
        return String(v.substr(1, v.size() - 2));
    return text;
}

// As for cvdecode, only an identifier before the "=" makes a setting, so
// that a path such as ./a=b.ntsc stays a name.
bool isIdentifier(std::string_view text)
{
    const auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
    // The empty case comes first because text[0] needs a character: "=x" has no name and is taken
    // as an output.
    if (text.empty() || !letter(text[0]))
        return false;
    return std::all_of(text.begin(), text.end(), [&](char c) { return letter(c) || (c >= '0' && c <= '9'); });
}

} // namespace

EncoderCommandLine EncoderCommandLine::read(const Array<String>& argv)
{
    EncoderCommandLine line;
    line.input = argv[1];
    bool haveOutput = false;
    // name is checked and stored, argument is what the messages quote: for output="a.ntsc" they
    // are a.ntsc and the whole argument.
    const auto takeOutput = [&](const String& name, const String& argument) {
        if (haveOutput)
            throw Exception(String("Unexpected argument ") + abbreviated(argument)
                            + String(": cvencode takes one input file and one output"));
        if (!SignalOutput::isOutputName(name))
            throw Exception(
                String("Unexpected argument ") + abbreviated(argument)
                + String(": the output of cvencode is - (standard output) or a name ending in .ntsc, .cvbs or "
                         ".cvbsy"));
        line.output = name;
        haveOutput = true;
    };
    for (int i = 2; i < argv.count(); ++i) {
        const String& argument = argv[i];
        // The first "=" divides, so the value may hold more of them: output=a=b.ntsc names
        // a=b.ntsc.
        const std::size_t equals = argument.view().find('=');
        if (equals == std::string_view::npos || !isIdentifier(argument.view().substr(0, equals))) {
            takeOutput(argument, argument);
            continue;
        }
        const String name(argument.view().substr(0, equals));
        const String value = unquoted(String(argument.view().substr(equals + 1)));
        // timing or fit given twice keeps the last value, unlike a second output.
        if (name == String("timing"))
            line.video.timing = VideoSettings::parseTiming(value);
        else if (name == String("fit"))
            line.video.fit = VideoSettings::parseFit(value);
        else if (name == String("output"))
            takeOutput(value, argument);
        else
            throw Exception(String("Unknown setting ") + abbreviated(name)
                            + String(" : the settings of cvencode are timing, fit and output"));
    }
    // Decided after the loop, since an output may follow any number of settings.
    if (!haveOutput)
        line.output = line.input + ".ntsc";
    return line;
}

String EncoderCommandLine::settingsList()
{
    // Names and defaults are plain text here: a change to the branches of read or to the defaults
    // of VideoSettings has to be repeated in it.
    return String("  timing  frames  which frame each field shows: frames (each frame once), time (the frame on\n"
                  "                  screen at the field's time, so the signal lasts as long as the video),\n"
                  "                  fields (the two fields of each interlaced frame in turn)\n"
                  "  fit     none    how the picture fills the 768 x 486 active area: none (its top-left corner),\n"
                  "                  fit (all of it, aspect kept, black bars), fill (covered, aspect kept, cut)\n"
                  "  output          the output, as the argument after the input: - (standard output),\n"
                  "                  NAME.ntsc, NAME.cvbs or NAME.cvbsy; by default the input's name + \".ntsc\"\n");
}
