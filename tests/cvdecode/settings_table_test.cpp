/*
 * Holds the settings table to what must agree with it: the built-in default.config, the initial
 * values of RunSettings, the refusal messages, the decoder and renderer records, and the printed
 * list. Several tests walk SettingsTable::rows() and compare two RunSettings through the member
 * pointer in the row, so a new row is covered without an edit here. Tests that go through a
 * ConfigFile declare the settings first, then execute the text, then read the record back.
 */
#include "cvdecode/settings_table.h"

#include "cvdecode/built_in_configuration.h"
#include "cvdecode/command_line.h"
#include "foundation/exception.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <regex>
#include <string>
#include <vector>

namespace {

// Turns the outcome of a check into text, so that one string comparison covers both acceptance and
// the exact message. An exception of another type is not caught and fails the test.
std::string refusal(const RunSettings& settings)
{
    try {
        SettingsTable::check(settings);
    } catch (const Exception& e) {
        return e.message().toStdString();
    }
    return "(accepted)";
}

// Finds a row by name with a linear search. An unknown name throws, so a misspelt setting fails
// the test instead of returning a reference to nothing.
const SettingRow& row(const char* name)
{
    for (const SettingRow& r : SettingsTable::rows()) {
        if (std::string(r.name) == name)
            return r;
    }
    throw std::runtime_error(name);
}

// Whether the setting's value in two records is the same, whatever its type.
bool sameValue(const SettingRow& r, const RunSettings& a, const RunSettings& b)
{
    // The row holds a pointer to member in a variant; the generic lambda is instantiated for each
    // member type. Doubles are compared exactly, so a default that loses a digit on its way
    // through the text shows up.
    return std::visit([&](auto member) { return a.*member == b.*member; }, r.member);
}

TEST(SettingsTable, TheShippedDefaultConfigAssignsEverySettingWithItsDefaultInTheTablesOrder)
{
    const std::string text = builtInDefaultConfiguration().toStdString();
    std::vector<std::string> assigned;
    // With multiline, ^ matches at the start of each line. Only unindented lines of the form "name
    // = " count, so a commented-out assignment is not taken for a real one. Group 1 is the name.
    const std::regex assignment(R"(^(\w+) = )", std::regex::multiline);
    for (auto it = std::sregex_iterator(text.begin(), text.end(), assignment); it != std::sregex_iterator(); ++it)
        assigned.push_back((*it)[1]);
    // inputNTSC is the one setting it leaves to the command line: the
    // program takes it from a sample file argument, and a configuration that
    // includes default.config assigns its own.
    std::vector<std::string> names;
    for (const SettingRow& r : SettingsTable::rows())
        if (std::string(r.name) != "inputNTSC")
            names.push_back(r.name);
    // Comparing the vectors checks order and number as well as names: a setting that is missing,
    // assigned twice or out of place fails.
    EXPECT_EQ(assigned, names);

    ConfigFile config;
    SettingsTable::declare(config);
    Array<String> arguments(2);
    // The program and its configuration share element 0, which leaves the sample file at index 1.
    arguments[0] = String("cvdecode default.config");
    arguments[1] = String("clip.ntsc");
    CommandLine::declareArguments(config, arguments);
    config.execute(builtInDefaultConfiguration());
    const RunSettings read = SettingsTable::read(config);
    // Never touched by a configuration, so it holds the initial values written in RunSettings
    // itself.
    const RunSettings defaults;
    EXPECT_EQ(read.inputNTSC, String());
    for (const SettingRow& r : SettingsTable::rows()) {
        if (std::string(r.name) != "inputNTSC") {
            EXPECT_TRUE(sameValue(r, read, defaults)) << r.name;
        }
    }
}

TEST(SettingsTable, AnEmptyConfigurationReadsAsTheDefaultsAndInputNTSCStartsEmpty)
{
    ConfigFile config;
    SettingsTable::declare(config);
    config.execute(String("// nothing\n"));
    const RunSettings read = SettingsTable::read(config);
    const RunSettings defaults;
    EXPECT_EQ(defaults.inputNTSC, String());
    // Literal values pin the defaults. The loop below compares two records that could both change
    // together and still agree.
    EXPECT_EQ(defaults.aspectRatio, 0.8333333333333334);
    EXPECT_EQ(defaults.compressor.toStdString(), "ulrg");
    for (const SettingRow& r : SettingsTable::rows())
        EXPECT_TRUE(sameValue(r, read, defaults)) << r.name;
    // The declared type is checked by name, apart from the value.
    EXPECT_EQ(config.getValue(String("scanlineProfile")).type().toString().toStdString(), "Integer");
    EXPECT_EQ(config.getValue(String("maskSize")).type().toString().toStdString(), "Double");
}

TEST(SettingsTable, RefusesEachBadValueWithItsMessage)
{
    // These have to be constexpr: the lambdas in the table read them without a capture, and a
    // lambda with a capture would not convert to the function pointer in Case.
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double infinity = std::numeric_limits<double>::infinity();
    struct Case
    {
        // Makes one change to a record of defaults, so the message can come from nothing else.
        void (*change)(RunSettings&);
        std::string message;
    };
    const std::string threadsRefused = "The setting threads must be 0 (one worker per processor), 1 (the calling "
                                       "thread) or a count of workers up to 256.";
    // Both profile settings share one wording and differ in the name, as do the two bleeding
    // settings below.
    const auto profileRefused = [](const std::string& name) {
        return "The setting " + name
            + " must be 0 (rectangle), 1 (triangle), 2 (ellipse), 3 (Gaussian), 4 (sinc) or 5 (nearest).";
    };
    const auto bleedingRefused = [](const std::string& name) {
        return "The setting " + name + " must be 0 (none), 1 (carry forward) or 2 (two-sided).";
    };
    // Some rows also fix which check answers first. A scanlineWidth of minus infinity is reported
    // as not finite rather than negative, and a maskSize of NaN as not finite rather than as a bad
    // pitch.
    const Case cases[] = {
        {[](RunSettings& s) { s.chromaBandwidth = nan; }, "The setting chromaBandwidth must be a finite number."},
        {[](RunSettings& s) { s.lumaBandwidth = infinity; }, "The setting lumaBandwidth must be a finite number."},
        {[](RunSettings& s) { s.scanlineWidth = -infinity; }, "The setting scanlineWidth must be a finite number."},
        {[](RunSettings& s) { s.contrast = nan; }, "The setting contrast must be a finite number."},
        {[](RunSettings& s) { s.maskSize = nan; }, "The setting maskSize must be a finite number."},
        {[](RunSettings& s) { s.lumaBandwidth = 0; }, "The setting lumaBandwidth must not be 0."},
        {[](RunSettings& s) { s.chromaBandwidth = 0; }, "The setting chromaBandwidth must not be 0."},
        {[](RunSettings& s) { s.lobes = 0; }, "The setting lobes must be greater than 0."},
        {[](RunSettings& s) { s.lobes = -1; }, "The setting lobes must be greater than 0."},
        {[](RunSettings& s) { s.combFilter = 4; }, "The setting combFilter must be 0, 1, 2 or 3."},
        {[](RunSettings& s) { s.combFilter = -1; }, "The setting combFilter must be 0, 1, 2 or 3."},
        {[](RunSettings& s) { s.threads = -1; }, threadsRefused},
        {[](RunSettings& s) { s.threads = 257; }, threadsRefused},
        {[](RunSettings& s) { s.threads = 100000; }, threadsRefused},
        {[](RunSettings& s) { s.scanlineProfile = 6; }, profileRefused("scanlineProfile")},
        {[](RunSettings& s) { s.scanlineProfile = -1; }, profileRefused("scanlineProfile")},
        {[](RunSettings& s) { s.horizontalProfile = 1000; }, profileRefused("horizontalProfile")},
        {[](RunSettings& s) { s.horizontalProfile = 7; }, profileRefused("horizontalProfile")},
        {[](RunSettings& s) { s.scanlineBleeding = 5; }, bleedingRefused("scanlineBleeding")},
        {[](RunSettings& s) { s.scanlineBleeding = -3; }, bleedingRefused("scanlineBleeding")},
        {[](RunSettings& s) { s.horizontalBleeding = 3; }, bleedingRefused("horizontalBleeding")},
        {[](RunSettings& s) { s.mask = 4; },
         "The setting mask must be 0 (none), 1 (aperture grille), 2 (slot mask) or 3 (delta mask)."},
        {[](RunSettings& s) { s.mask = -1; },
         "The setting mask must be 0 (none), 1 (aperture grille), 2 (slot mask) or 3 (delta mask)."},
        {[](RunSettings& s) { s.maskSize = 0.5; },
         "The setting maskSize must be 0 (the pitch of a typical tube) or a triad pitch of 1 to 16384 output "
         "pixels."},
        {[](RunSettings& s) { s.maskSize = -2; },
         "The setting maskSize must be 0 (the pitch of a typical tube) or a triad pitch of 1 to 16384 output "
         "pixels."},
        {[](RunSettings& s) { s.maskSize = 20000; },
         "The setting maskSize must be 0 (the pitch of a typical tube) or a triad pitch of 1 to 16384 output "
         "pixels."},
        {[](RunSettings& s) { s.phosphor = 3; },
         "The setting phosphor must be 0 (none), 1 (colour television) or 2 (long persistence)."},
        {[](RunSettings& s) { s.scanlineWidth = 0; }, "The setting scanlineWidth must not be 0."},
        {[](RunSettings& s) { s.horizontalLobes = 0; }, "The setting horizontalLobes must not be 0."},
        {[](RunSettings& s) { s.verticalLobes = 0; }, "The setting verticalLobes must not be 0."},
        {[](RunSettings& s) { s.scanlineWidth = -0.5; }, "The setting scanlineWidth must not be negative."},
        {[](RunSettings& s) { s.verticalLobes = -4; }, "The setting verticalLobes must not be negative."},
        {[](RunSettings& s) { s.verticalLobes = 280; }, "The setting verticalLobes must be at most 100."},
        {[](RunSettings& s) { s.horizontalLobes = 1e30; }, "The setting horizontalLobes must be at most 100."},
        {[](RunSettings& s) { s.scanlineWidth = 100.5; }, "The setting scanlineWidth must be at most 100."},
        // The first setting in the table's order is named.
        {[](RunSettings& s) {
             // Two bad values at once: combFilter is assigned first, yet contrast is named,
             // because the rows decide the order.
             s.combFilter = 5;
             s.contrast = nan;
         },
         "The setting contrast must be a finite number."},
    };
    for (const Case& c : cases) {
        // A fresh record for each case keeps one bad value from hiding the next.
        RunSettings settings;
        c.change(settings);
        EXPECT_EQ(refusal(settings), c.message);
    }
}

TEST(SettingsTable, AcceptsTheDefaultsAndTheLimits)
{
    EXPECT_EQ(refusal(RunSettings()), "(accepted)");
    // Values on or just inside the bounds: 100 passes where 100.5 is refused above, and 256
    // threads where 257 is. A negative lumaBandwidth passes because that setting is refused for
    // being 0 or not finite, and hue takes even -1e300.
    RunSettings limits;
    limits.scanlineWidth = 100;
    limits.verticalLobes = 100;
    limits.horizontalLobes = 1e-9;
    limits.lumaBandwidth = -1;
    limits.combFilter = 2;
    limits.hue = -1e300;
    limits.threads = 256;
    limits.scanlineProfile = 5;
    limits.horizontalProfile = 0;
    limits.scanlineBleeding = 0;
    limits.horizontalBleeding = 1;
    EXPECT_EQ(refusal(limits), "(accepted)");
}

TEST(SettingsTable, FillsTheDecoderAndRendererRecordsFromItsRows)
{
    RunSettings s;
    s.contrast = 90;
    s.hue = 12.5;
    s.lobes = 3;
    s.combFilter = 2;
    s.scanlineWidth = 0.1; // not exact in single precision
    s.horizontalProfile = 4;
    // A pitch between 0 and 1 is one that check refuses, yet it is expected to pass through here:
    // filling the records does not validate, so check has to be called separately.
    s.maskSize = 0.7;
    const DecoderSettings d = SettingsTable::decoderSettings(s);
    EXPECT_EQ(d.contrast, 90);
    EXPECT_EQ(d.hue, 12.5);
    EXPECT_EQ(d.lobes, 3);
    EXPECT_EQ(d.combFilter, 2);
    // No setting gives this value, so the form without a geometry leaves the record's own default.
    EXPECT_EQ(d.blocksPerLine, DecoderSettings().blocksPerLine);
    const CRTRenderer::Settings r = SettingsTable::rendererSettings(s);
    // Compared with 0.1f because the double 0.1 and its float differ; the value is expected to be
    // narrowed to float once.
    EXPECT_EQ(r.scanlineWidth, 0.1f);
    EXPECT_EQ(r.horizontalProfile, 4);
    EXPECT_EQ(r.maskSize, 0.7f);
    EXPECT_EQ(r.outputWidth, CRTRenderer::Settings().outputWidth);
    // At the defaults both records are their own defaults.
    EXPECT_TRUE(SettingsTable::rendererSettings(RunSettings()) == CRTRenderer::Settings());
    // For a run, the records come complete with what it derives.
    const RunGeometry c = RunGeometry::derive(s);
    // The overload with a geometry adds the derived sizes and offset on top of the settings, which
    // stay as they were: horizontalProfile is still 4 below.
    EXPECT_EQ(SettingsTable::decoderSettings(s, c).blocksPerLine, c.blocksPerLine);
    const CRTRenderer::Settings placed = SettingsTable::rendererSettings(s, c);
    EXPECT_EQ(placed.horizontalProfile, 4);
    EXPECT_EQ(placed.outputWidth, c.width);
    EXPECT_EQ(placed.outputHeight, c.height);
    // The record starts with the offset for a phase of 0.
    EXPECT_EQ(placed.offsetY, c.verticalOffset(0.0f));
}

TEST(SettingsTable, ListsNameTypeDefaultAndMeaningInColumns)
{
    const std::string list = SettingsTable::list().toStdString();
    EXPECT_NE(list.find("\n  aspectRatio         Double   0.8333333333333334  horizontal scale relative to the "
                        "vertical one\n"),
              std::string::npos)
        << list;
    // The leading newline ties the match to the start of a line, and the run of spaces checks the
    // column widths.
    EXPECT_NE(list.find("\n  showClipping        Boolean  false               "), std::string::npos) << list;
    EXPECT_NE(list.find("\n  compressor          String   \"ulrg\"              "), std::string::npos) << list;
    // rfind with position 0 can match only at the very start, so this is a "starts with" test:
    // inputNTSC is the first row and nothing is printed before it.
    EXPECT_EQ(list.rfind("  inputNTSC           String   \"\"                  composite sample file", 0), 0u) << list;
    std::size_t lines = 0;
    for (char c : list)
        lines += c == '\n';
    // One newline per row, the last row included; a meaning that wrapped onto a second line would
    // break the count.
    EXPECT_EQ(lines, SettingsTable::rows().size());
    // A whole Double is written without a decimal point.
    EXPECT_EQ(SettingsTable::defaultText(row("zoom")).toStdString(), "2");
}

} // namespace
