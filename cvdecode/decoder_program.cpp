#include "cvdecode/decoder_program.h"

#include "config/config_file.h"
#include "config/type_nullary.h"
#include "cvdecode/built_in_configuration.h"
#include "cvdecode/command_line.h"
#include "cvdecode/decoder_run.h"
#include "cvdecode/run_configuration.h"
#include "foundation/platform/file_status.h"

namespace cvdecode {

namespace {

// The output name that stands for standard output.
constexpr char standardOutputName[] = "-";

struct SettingHelp
{
    const char* name;
    const char* type;
    const char* defaultValue;
    const char* meaning;
};

// The settings as --help lists them, in their order of declaration.
constexpr SettingHelp settingsHelp[] = {
    {"inputNTSC", "String", "\"\"", "composite sample file (with a .ntsc argument: that file)"},
    {"contrast", "Double", "100", "luma gain in percent (scales levels from code 0, so it moves black too)"},
    {"brightness", "Double", "0", "level offset; 20 lifts every level by one output code"},
    {"saturation", "Double", "100", "chroma gain in percent"},
    {"hue", "Double", "0", "degrees added to the demodulation angle"},
    {"showClipping", "Boolean", "false", "codes 0 and 255 decode inverted"},
    {"chromaBandwidth", "Double", "1", "chroma low-pass bandwidth (0 is refused)"},
    {"lumaBandwidth", "Double", "1", "luma low-pass bandwidth (0 is refused)"},
    {"rollOff", "Double", "0", "window of the decoder's filter kernels"},
    {"lobes", "Double", "4", "length of the decoder's filter kernels"},
    {"aspectRatio", "Double", "5/6", "horizontal scale relative to the vertical one"},
    {"scanlineWidth", "Double", "0.5", "beam width across scanlines"},
    {"scanlineProfile", "Integer", "0", "beam profile across scanlines (0 to 5)"},
    {"horizontalProfile", "Integer", "0", "beam profile along the scanline (0 to 5)"},
    {"scanlineBleeding", "Integer", "2", "bleeding across scanlines: 0 none, 1 forward, 2 two-sided"},
    {"horizontalBleeding", "Integer", "2", "bleeding along the scanline: 0 none, 1 forward, 2 two-sided"},
    {"zoom", "Double", "2", "output pixels per scanline"},
    {"horizontalRollOff", "Double", "0", "window of the horizontal kernel"},
    {"verticalRollOff", "Double", "0", "window of the vertical kernel"},
    {"horizontalLobes", "Double", "4", "length of the horizontal kernel"},
    {"verticalLobes", "Double", "4", "length of the vertical kernel"},
    {"subPixelSeparation", "Double", "1", "spacing of the red, green and blue sub-pixels"},
    {"phosphor", "Integer", "0", "kept for the tube's phosphor, no effect yet"},
    {"mask", "Integer", "0", "kept for the tube's shadow mask, no effect yet"},
    {"maskSize", "Double", "0", "kept for the tube's shadow mask, no effect yet"},
    {"overscan", "Double", "0.1", "fraction of the active area shown beyond each edge"},
    {"combFilter", "Integer", "0", "0 none, 1 two-line comb (contrast 50), 2 three-line comb (contrast 25)"},
    {"fftWisdom", "String", "\"wisdom\"", "FFT planning results, relative to the configuration file"},
    {"compressor", "String", "\"ulrg\"", "four-character code of the video compressor"},
    {"output", "String", "\"\"", "output file (empty: inputNTSC + \".avi\"; - is standard output)"},
};

String padded(const char* text, int width)
{
    String s(text);
    while (s.length() < width)
        s = s + " ";
    return s;
}

// One line per setting: name, type, default and meaning in columns.
String settingsListing()
{
    String listing;
    for (const SettingHelp& s : settingsHelp)
        listing = listing + "  " + padded(s.name, 20) + padded(s.type, 9) + padded(s.defaultValue, 10)
            + String(s.meaning) + "\n";
    return listing;
}

// Whether the program declared the name as a setting (before the
// configuration could create objects of its own).
bool isDeclaredSetting(const ConfigFile& config, const String& name)
{
    return config.getValue(Identifier(name)).type().valid();
}

// name=value runs as the statement `name = value;`. A String setting also
// takes its text bare (output=clip.mkv), since quotes on a command line
// need quoting from the shell.
void applySettingArgument(ConfigFile& config, const SettingArgument& argument)
{
    const String origin = String("Argument ") + decimal(argument.position) + " (" + argument.text + ")";
    const bool bareText = config.getValue(Identifier(argument.name)).type() == StringType()
        && (argument.value.empty() || argument.value[0] != '"');
    if (bareText)
        config.setValue(Identifier(argument.name), Value(argument.value, Span()));
    else
        config.executeAssignment(argument.name + " = " + argument.value + ";", origin);
}

} // namespace

bool Program::answerOption()
{
    if (_arguments.count() < 2) {
        console().write(CommandLine::syntax(_arguments.count() > 0 ? _arguments[0] : String("cvdecode")));
        return true;
    }
    if (isHelpOption(_arguments[1])) {
        console().write(CommandLine::help(_arguments[0], settingsListing()));
        return true;
    }
    if (isVersionOption(_arguments[1])) {
        console().write(versionText("cvdecode"));
        return true;
    }
    return false;
}

void Program::run()
{
    ConfigFile config;
    RunConfiguration::declare(config);
    if (answerOption())
        return;

    const CommandLine line = CommandLine::classify(_arguments);
    const std::vector<SettingArgument> settingArguments = CommandLine::settingArguments(
        _arguments, [&config](const String& name) { return isDeclaredSetting(config, name); });
    // With the video on standard output even a failure of the configuration
    // is told on standard error.
    for (const SettingArgument& argument : settingArguments)
        if (argument.name == String("output") && argument.value == String(standardOutputName))
            reportFailuresOnStandardError();
    // The sample file argument is the input unless the configuration says
    // otherwise, so default.config need not read it from `arguments` and
    // stays includable by configurations run without one.
    if (line.sampleFileArgument)
        config.declare("inputNTSC", _arguments[1]);
    RunConfiguration::declareArguments(config, line.arguments);
    // `include "default.config";` works in any folder too.
    config.provideStandIn(CommandLine::defaultConfiguration, builtInDefaultConfiguration());
    const FileSystemObject configurationFile(line.configurationFile);
    // A sample file decodes in any folder: without a default.config of its
    // own, the program's copy stands in for it.
    if (line.sampleFileArgument && !pathExists(configurationFile))
        config.load(configurationFile, builtInDefaultConfiguration());
    else
        config.load(configurationFile);
    for (const SettingArgument& argument : settingArguments)
        applySettingArgument(config, argument);

    const RunSettings settings = RunConfiguration::read(config);
    if (settings.output == String(standardOutputName))
        reportFailuresOnStandardError();
    DecoderRun(settings, configurationFile).run();
}

} // namespace cvdecode
