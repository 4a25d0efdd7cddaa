/*
 * Checks how configuration text becomes a RunSettings record, inside the test process and without
 * decoding anything. Each text runs in a fresh ConfigFile in which the settings and the arguments
 * array have been declared, and the record is then read back from it. Most tests compare that
 * record with a default-constructed one or with the values assigned.
 */
#include "cvdecode/built_in_configuration.h"
#include "cvdecode/command_line.h"
#include "cvdecode/settings_table.h"
#include "foundation/exception.h"

#include <gtest/gtest.h>

#include <string>

namespace {

Array<String> sampleFileArguments()
{
    Array<String> arguments(2);
    arguments[0] = String("cvdecode default.config");
    arguments[1] = String("clip.ntsc");
    return arguments;
}

// The declarations come before execute, so that the text can assign the settings and read
// arguments; the record is read only afterwards.
RunSettings settingsAfter(const char* text)
{
    ConfigFile config;
    SettingsTable::declare(config);
    CommandLine::declareArguments(config, sampleFileArguments());
    config.execute(String(text));
    return SettingsTable::read(config);
}

// Every setting of the table but inputNTSC at its default.
void expectDefaults(const RunSettings& s)
{
    const RunSettings d;
    for (const SettingRow& row : SettingsTable::rows()) {
        if (std::string(row.name) == "inputNTSC")
            continue;
        // The member pointers of the rows differ in type, so visit compares each with its own. A
        // setting added to the table is covered without a change here.
        const bool same = std::visit([&](auto member) { return s.*member == d.*member; }, row.member);
        EXPECT_TRUE(same) << row.name;
    }
}

TEST(RunConfiguration, AnEmptyConfigurationKeepsEveryDefault)
{
    const RunSettings s = settingsAfter("// nothing but a comment\n");
    EXPECT_EQ(s.inputNTSC, String());
    expectDefaults(s);
}

TEST(RunConfiguration, TheShippedDefaultConfigStatesTheDefaultsAndLeavesTheInputAlone)
{
    // The program gives inputNTSC its default from the command line, so a
    // configuration that includes default.config keeps its own input.
    const RunSettings s = settingsAfter(builtInDefaultConfiguration().toStdString().c_str());
    // Still empty although clip.ntsc is among the arguments: declaring them does not set the
    // input.
    EXPECT_EQ(s.inputNTSC, String());
    expectDefaults(s);
}

TEST(RunConfiguration, AssignmentsReachTheRecordConvertedToTheSettingsTypes)
{
    const RunSettings s = settingsAfter("zoom = 3; aspectRatio = 2/3; showClipping = true; combFilter = 2;"
                                        "compressor = \"DIB \"; fftWisdom = \"fft/wisdom\"; hue = -12.5; threads = 3;");
    EXPECT_EQ(s.zoom, 3.0);
    // 2/3 is not cut to 0 as it would be between C++ integers.
    EXPECT_DOUBLE_EQ(s.aspectRatio, 2.0 / 3.0);
    EXPECT_TRUE(s.showClipping);
    EXPECT_EQ(s.combFilter, 2);
    EXPECT_EQ(s.compressor.toStdString(), "DIB ");
    EXPECT_EQ(s.fftWisdom.toStdString(), "fft/wisdom");
    EXPECT_EQ(s.hue, -12.5);
    EXPECT_EQ(s.threads, 3);
}

TEST(RunConfiguration, ArgumentsAreAnArrayOfStringsIndexedByInteger)
{
    ConfigFile config;
    SettingsTable::declare(config);
    CommandLine::declareArguments(config, sampleFileArguments());
    EXPECT_EQ(config.getValue(String("arguments")).type().toString().toStdString(), "String[Integer]");
}

} // namespace
