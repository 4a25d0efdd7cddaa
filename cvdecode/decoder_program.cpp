#include "cvdecode/decoder_program.h"

#include "config/config_file.h"
#include "cvdecode/built_in_configuration.h"
#include "cvdecode/command_line.h"
#include "cvdecode/decoder_run.h"
#include "cvdecode/run_configuration.h"
#include "foundation/platform/file_status.h"

namespace cvdecode {

void Program::run()
{
    ConfigFile config;
    RunConfiguration::declare(config);
    if (_arguments.count() < 2) {
        console().write(CommandLine::syntax(_arguments.count() > 0 ? _arguments[0] : String("cvdecode")));
        return;
    }

    const CommandLine line = CommandLine::classify(_arguments);
    RunConfiguration::declareArguments(config, line.arguments);
    const FileSystemObject configurationFile(line.configurationFile);
    // A sample file decodes in any folder: without a default.config of its
    // own, the program's copy stands in for it.
    if (line.sampleFileArgument && !pathExists(configurationFile))
        config.load(configurationFile, builtInDefaultConfiguration());
    else
        config.load(configurationFile);

    DecoderRun(RunConfiguration::read(config), configurationFile).run();
}

} // namespace cvdecode
