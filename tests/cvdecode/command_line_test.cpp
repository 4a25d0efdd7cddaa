#include "cvdecode/command_line.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace {

Array<String> strings(std::initializer_list<const char*> texts)
{
    Array<String> array(static_cast<int>(texts.size()));
    int i = 0;
    for (const char* t : texts)
        array[i++] = String(t);
    return array;
}

std::vector<std::string> texts(const Array<String>& array)
{
    std::vector<std::string> out;
    for (int i = 0; i < array.count(); ++i)
        out.push_back(array[i].toStdString());
    return out;
}

TEST(CommandLine, RecognisesSampleFilesWhateverTheLetterCase)
{
    struct Case { const char* name; bool sample; };
    for (const Case c : {Case{"clip.ntsc", true}, Case{"CLIP.NTSC", true}, Case{"a.NtSc", true},
                         Case{".ntsc", true}, Case{"ntsc", false}, Case{"clip.ntsc.config", false},
                         Case{"clip.cfg", false}, Case{"clip.ntsc ", false}, Case{"clip.ntsd", false},
                         Case{"", false}, Case{"capture.tbc", true}, Case{"CAPTURE.TbC", true},
                         Case{"capture.tbc.json", false}, Case{"capture_tbc", false}})
        EXPECT_EQ(CommandLine::isSampleFile(String(c.name)), c.sample) << c.name;
}

TEST(CommandLine, ASampleFileIsDecodedWithTheDefaultConfiguration)
{
    const CommandLine line = CommandLine::classify(strings({"cvdecode", "CLIP.NTSC", "x", "y"}));
    EXPECT_TRUE(line.sampleFileArgument);
    EXPECT_EQ(line.configurationFile.toStdString(), "default.config");
    EXPECT_EQ(texts(line.arguments),
              (std::vector<std::string>{"cvdecode default.config", "CLIP.NTSC", "x", "y"}));
}

TEST(CommandLine, AnyOtherArgumentIsTheConfigurationFile)
{
    const CommandLine line = CommandLine::classify(strings({"cvdecode", "clip.cfg", "a.ntsc"}));
    EXPECT_FALSE(line.sampleFileArgument);
    EXPECT_EQ(line.configurationFile.toStdString(), "clip.cfg");
    EXPECT_EQ(texts(line.arguments), (std::vector<std::string>{"cvdecode clip.cfg", "a.ntsc"}));

    const CommandLine alone = CommandLine::classify(strings({"cvdecode", "clip.ntsc.config"}));
    EXPECT_EQ(texts(alone.arguments), (std::vector<std::string>{"cvdecode clip.ntsc.config"}));
}

TEST(CommandLine, SettingArgumentsAreTheLaterNameValueArgumentsOfSettings)
{
    // The first argument is always the input or configuration; a name that
    // is no setting stays an ordinary argument; the value is all after the
    // first "=", whatever it holds.
    const auto isSetting = [](const String& name) { return name == String("zoom") || name == String("output"); };
    const Array<String> argv =
        strings({"cvdecode", "zoom=1", "zoom=3", "other=2", "clip.ntsc", "output=a=b.avi", "zoom=", "=3", "zoom"});
    const std::vector<SettingArgument> settings = CommandLine::settingArguments(argv, isSetting);
    std::vector<std::string> got;
    for (const SettingArgument& s : settings)
        got.push_back(std::to_string(s.position) + " " + s.name.toStdString() + " [" + s.value.toStdString() + "] " +
                      s.text.toStdString());
    EXPECT_EQ(got, (std::vector<std::string>{"2 zoom [3] zoom=3", "5 output [a=b.avi] output=a=b.avi", "6 zoom [] zoom="}));
}

TEST(CommandLine, SyntaxLineNamesTheProgram)
{
    EXPECT_EQ(CommandLine::syntax(String("./cvdecode")).toStdString(),
              "Syntax: ./cvdecode <input file name>(.ntsc|.config)\n");
}

} // namespace
