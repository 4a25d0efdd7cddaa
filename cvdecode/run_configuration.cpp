/*
 * Passes the declaring and reading of settings on to SettingsTable, and declares the `arguments`
 * array itself, each string wrapped in a Value and kept in order.
 */
#include "cvdecode/run_configuration.h"

#include "cvdecode/settings_table.h"

void RunConfiguration::declare(ConfigFile& config)
{
    SettingsTable::declare(config);
}

void RunConfiguration::declareArguments(ConfigFile& config, const Array<String>& arguments)
{
    List<Value> values;
    for (int i = 0; i < arguments.count(); ++i)
        values.add(Value(arguments[i]));
    config.declare("arguments", values);
}

RunSettings RunConfiguration::read(ConfigFile& config)
{
    return SettingsTable::read(config);
}
