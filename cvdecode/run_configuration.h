#pragma once
// The bridge between cvdecode's configuration object and its RunSettings
// record: declares every setting of the settings table in the configuration
// with its type and default, and after loading reads them all back into a
// record. Nothing below the program reads the configuration object.
#include "config/config_file.h"
#include "cvdecode/run_settings.h"

class RunConfiguration
{
public:
    // The settings in the table's order. inputNTSC is declared by its type
    // alone and so starts as the empty string.
    static void declare(ConfigFile& config);
    // The configuration's `arguments`: an array of strings indexed by Integer.
    static void declareArguments(ConfigFile& config, const Array<String>& arguments);
    static RunSettings read(ConfigFile& config);
};
