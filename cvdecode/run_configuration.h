#pragma once
// The bridge between cvdecode's configuration object and its RunSettings
// record: declares every setting in the configuration with its type and
// default (the defaults of RunSettings, so they are written in one place),
// and after loading reads them all back into a record. Nothing below the
// program reads the configuration object.
#include "config/config_file.h"
#include "cvdecode/run_settings.h"

class RunConfiguration
{
public:
    // The 28 settings in their order, then the compressor and the output. inputNTSC is
    // declared by its type alone and so starts as the empty string.
    static void declare(ConfigFile& config);
    // The configuration's `arguments`: an array of strings indexed by Integer.
    static void declareArguments(ConfigFile& config, const Array<String>& arguments);
    static RunSettings read(ConfigFile& config);
};
