#include "cvdecode/run_configuration.h"

#include "cvdecode/built_in_configuration.h"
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

RunSettings settingsAfter(const char* text)
{
    ConfigFile config;
    RunConfiguration::declare(config);
    RunConfiguration::declareArguments(config, sampleFileArguments());
    config.execute(String(text));
    return RunConfiguration::read(config);
}

void expectDefaults(const RunSettings& s)
{
    const RunSettings d;
    EXPECT_EQ(s.contrast, d.contrast);
    EXPECT_EQ(s.brightness, d.brightness);
    EXPECT_EQ(s.saturation, d.saturation);
    EXPECT_EQ(s.hue, d.hue);
    EXPECT_EQ(s.showClipping, d.showClipping);
    EXPECT_EQ(s.chromaBandwidth, d.chromaBandwidth);
    EXPECT_EQ(s.lumaBandwidth, d.lumaBandwidth);
    EXPECT_EQ(s.rollOff, d.rollOff);
    EXPECT_EQ(s.lobes, d.lobes);
    EXPECT_EQ(s.aspectRatio, d.aspectRatio);
    EXPECT_EQ(s.scanlineWidth, d.scanlineWidth);
    EXPECT_EQ(s.scanlineProfile, d.scanlineProfile);
    EXPECT_EQ(s.horizontalProfile, d.horizontalProfile);
    EXPECT_EQ(s.scanlineBleeding, d.scanlineBleeding);
    EXPECT_EQ(s.horizontalBleeding, d.horizontalBleeding);
    EXPECT_EQ(s.zoom, d.zoom);
    EXPECT_EQ(s.horizontalRollOff, d.horizontalRollOff);
    EXPECT_EQ(s.verticalRollOff, d.verticalRollOff);
    EXPECT_EQ(s.horizontalLobes, d.horizontalLobes);
    EXPECT_EQ(s.verticalLobes, d.verticalLobes);
    EXPECT_EQ(s.subPixelSeparation, d.subPixelSeparation);
    EXPECT_EQ(s.phosphor, d.phosphor);
    EXPECT_EQ(s.mask, d.mask);
    EXPECT_EQ(s.maskSize, d.maskSize);
    EXPECT_EQ(s.overscan, d.overscan);
    EXPECT_EQ(s.combFilter, d.combFilter);
    EXPECT_EQ(s.fftWisdom, d.fftWisdom);
    EXPECT_EQ(s.compressor, d.compressor);
    EXPECT_EQ(s.threads, d.threads);
    EXPECT_EQ(s.firstField, d.firstField);
    EXPECT_EQ(s.fieldCount, d.fieldCount);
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
    EXPECT_EQ(s.inputNTSC, String());
    expectDefaults(s);
}

TEST(RunConfiguration, AssignmentsReachTheRecordConvertedToTheSettingsTypes)
{
    const RunSettings s = settingsAfter("zoom = 3; aspectRatio = 2/3; showClipping = true; combFilter = 2;"
                                        "compressor = \"DIB \"; fftWisdom = \"fft/wisdom\"; hue = -12.5; threads = 3;");
    EXPECT_EQ(s.zoom, 3.0);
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
    RunConfiguration::declare(config);
    RunConfiguration::declareArguments(config, sampleFileArguments());
    EXPECT_EQ(config.getValue(String("arguments")).type().toString().toStdString(), "String[Integer]");
}

} // namespace
