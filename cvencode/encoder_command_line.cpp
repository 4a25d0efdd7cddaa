#include "cvencode/encoder_command_line.h"

#include "foundation/exception.h"

#include <string_view>

namespace {

// A value may come quoted as in a configuration file: timing="time".
String unquoted(const String& text)
{
    const std::string_view v = text.view();
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"')
        return String(v.substr(1, v.size() - 2));
    return text;
}

String argumentName(int position, const String& text)
{
    return String("Argument ") + decimal(position) + " (" + text + ")";
}

} // namespace

EncoderCommandLine EncoderCommandLine::read(const Array<String>& argv)
{
    EncoderCommandLine line;
    line.input = argv[1];
    bool haveOutput = false;
    for (int i = 2; i < argv.count(); ++i) {
        const String& argument = argv[i];
        const std::size_t equals = argument.view().find('=');
        if (equals != std::string_view::npos) {
            const String name(argument.view().substr(0, equals));
            const String value = unquoted(String(argument.view().substr(equals + 1)));
            if (name == String("timing"))
                line.video.timing = VideoSettings::parseTiming(value);
            else if (name == String("fit"))
                line.video.fit = VideoSettings::parseFit(value);
            else
                throw Exception(argumentName(i, argument)
                    + " sets no setting of cvencode: the settings are timing "
                      "and fit.");
            continue;
        }
        if (haveOutput)
            throw Exception(argumentName(i, argument) + " is a second output file; cvencode writes one.");
        line.output = argument;
        haveOutput = true;
    }
    if (!haveOutput)
        line.output = line.input + ".ntsc";
    return line;
}

String EncoderCommandLine::settingsList()
{
    return String("  timing  frames  which frame each field shows: frames (each frame once), time (the frame on\n"
                  "                  screen at the field's time, so the signal lasts as long as the video),\n"
                  "                  fields (the two fields of each interlaced frame in turn)\n"
                  "  fit     none    how the picture fills the 768 x 486 active area: none (its top-left corner),\n"
                  "                  fit (all of it, aspect kept, black bars), fill (covered, aspect kept, cut)\n");
}
