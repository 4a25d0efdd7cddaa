#include "cvdecode/decoder_program.h"

#include "config/config_file.h"
#include "cvdecode/built_in_configuration.h"
#include "cvdecode/command_line.h"
#include "cvdecode/decoder_run.h"
#include "cvdecode/settings_table.h"
#include "foundation/exception.h"
#include "foundation/platform/file_descriptor.h"
#include "foundation/platform/file_status.h"
#include "foundation/platform/terminal.h"
#include "foundation/run_summary.h"
#include "foundation/stream.h"

#include <chrono>
#include <memory>
#include <utility>
#include <vector>

namespace cvdecode {

namespace {

// The row of the setting of that name, or null for a name that is none.
const SettingRow* settingRow(const String& name)
{
    for (const SettingRow& row : SettingsTable::rows())
        if (name == String(row.name))
            return &row;
    return nullptr;
}

// The names of every setting, which are the names name=value arguments may give.
std::vector<String> settingNames()
{
    std::vector<String> names;
    for (const SettingRow& row : SettingsTable::rows())
        names.emplace_back(row.name);
    return names;
}

// name=value runs as the statement `name = value;`. A String setting also
// takes its text bare (output=clip.mkv), since quotes on a command line
// need quoting from the shell; an input file after the configuration is
// always its bare text.
void applySettingArgument(ConfigFile& config, const SettingArgument& argument)
{
    const String origin = String("Argument ") + decimal(argument.position) + " (" + abbreviated(argument.text) + ")";
    const bool bareText = argument.literal
        || (settingRow(argument.name)->type() == SettingType::String
            && (argument.value.empty() || argument.value[0] != '"'));
    if (bareText)
        config.setValue(Identifier(argument.name), Value(argument.value, Span()));
    else
        config.executeAssignment(argument.name + " = " + argument.value + ";", origin);
}

// The input is named nowhere: say which setting is empty and how to give it.
void checkInputNamed(const RunSettings& settings)
{
    if (!settings.inputNTSC.empty())
        return;
    throw Exception(String("Invalid path : the setting inputNTSC is empty; name the input file after the "
                           "configuration (cvdecode my.config clip.ntsc) or assign inputNTSC in it"));
}

String outputText(const RunSettings& settings)
{
    if (settings.output == String(DecoderRun::standardOutputName))
        return String("standard output");
    return settings.output.empty() ? settings.inputNTSC + String(".avi") : settings.output;
}

} // namespace

bool Program::answerOption()
{
    // Without an argument there is nothing to do, which is a mistake too.
    if (_arguments.count() < 2) {
        console().write(CommandLine::syntax(_arguments.count() > 0 ? _arguments[0] : String("cvdecode")));
        setResult(1);
        return true;
    }
    for (int i = 1; i < _arguments.count(); ++i) {
        if (isHelpOption(_arguments[i])) {
            console().write(CommandLine::help(_arguments[0], SettingsTable::list()));
            return true;
        }
        if (isVersionOption(_arguments[i])) {
            console().write(versionText("cvdecode"));
            return true;
        }
    }
    return false;
}

void Program::run()
{
    ConfigFile config;
    SettingsTable::declare(config);
    if (answerOption())
        return;

    const CommandLine line = CommandLine::classify(_arguments);
    const std::vector<SettingArgument> settingArguments = CommandLine::settingArguments(_arguments, settingNames());
    // With the video on standard output even a failure of the configuration
    // is told on standard error.
    for (const SettingArgument& argument : settingArguments)
        if (argument.name == String("output") && argument.value == String(DecoderRun::standardOutputName))
            reportFailuresOnStandardError();
    // The sample file argument is the input unless the configuration says
    // otherwise, so default.config need not read it from `arguments` and
    // stays includable by configurations run without one.
    if (line.sampleFileArgument)
        config.declare("inputNTSC", _arguments[1]);
    CommandLine::declareArguments(config, line.arguments);
    const FileSystemObject configurationFile(line.configurationFile);
    // Every configuration file read is kept from being replaced by the run.
    const auto readFiles = std::make_shared<std::vector<String>>();
    // `include "default.config";` works in any folder too.
    config.setFileReader([folder = configurationFile.parent(), readFiles](const FileSystemObject& file) {
        if (file.parent().path() == folder.path() && file.name() == String(CommandLine::defaultConfiguration)
            && !pathExists(file))
            return builtInDefaultConfiguration();
        String text = Stream::regularFileContents(file);
        readFiles->push_back(file.path());
        return text;
    });
    // A sample file decodes in any folder: without a default.config of its
    // own, the program's copy stands in for it.
    if (line.sampleFileArgument && !pathExists(configurationFile))
        config.load(configurationFile, builtInDefaultConfiguration());
    else
        config.load(configurationFile);
    for (const SettingArgument& argument : settingArguments)
        applySettingArgument(config, argument);

    const RunSettings settings = SettingsTable::read(config);
    if (settings.output == String(DecoderRun::standardOutputName))
        reportFailuresOnStandardError();
    checkInputNamed(settings);
    RunOptions options = RunOptions::forTerminal();
    options.configurationFiles = *readFiles;
    const auto start = std::chrono::steady_clock::now();
    const int frames = DecoderRun(settings, configurationFile, std::move(options)).run();
    // Progress went to a terminal; the run ends there with what it did.
    if (Terminal::standardErrorIsTerminal()) {
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        FileDescriptor::writeStandardError(RunSummary::line(outputText(settings), frames, seconds));
    }
}

} // namespace cvdecode
