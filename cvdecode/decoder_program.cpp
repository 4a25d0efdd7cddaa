#include "cvdecode/decoder_program.h"

#include "config/config_file.h"
#include "cvdecode/built_in_configuration.h"
#include "cvdecode/command_line.h"
#include "cvdecode/decoder_run.h"
#include "cvdecode/settings_table.h"
#include "foundation/platform/file_status.h"
#include "foundation/stream.h"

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

// name=value runs as the statement `name = value;`. A String setting also
// takes its text bare (output=clip.mkv), since quotes on a command line
// need quoting from the shell.
void applySettingArgument(ConfigFile& config, const SettingArgument& argument)
{
    const String origin = String("Argument ") + decimal(argument.position) + " (" + argument.text + ")";
    const bool bareText = settingRow(argument.name)->type() == SettingType::String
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
        console().write(CommandLine::help(_arguments[0], SettingsTable::list()));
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
    SettingsTable::declare(config);
    if (answerOption())
        return;

    const CommandLine line = CommandLine::classify(_arguments);
    const std::vector<SettingArgument> settingArguments
        = CommandLine::settingArguments(_arguments, [](const String& name) { return settingRow(name) != nullptr; });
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
    // `include "default.config";` works in any folder too.
    config.setFileReader([folder = configurationFile.parent()](const FileSystemObject& file) {
        if (file.parent().path() == folder.path() && file.name() == String(CommandLine::defaultConfiguration)
            && !pathExists(file))
            return builtInDefaultConfiguration();
        return Stream::regularFileContents(file);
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
    DecoderRun(settings, configurationFile).run();
}

} // namespace cvdecode
