/*
 * Checks how a command line is sorted into a configuration file, an input and settings. classify()
 * puts the program name and the configuration file together in arguments[0], so an input file
 * stands at arguments[1] whether or not a configuration was named. settingArguments() matches the
 * later arguments against a list of known names and throws an Exception for an unknown setting or
 * option. The helpers turn Array and String into standard types, so that whole results are
 * compared and printed at once.
 */
#include "cvdecode/command_line.h"

#include "foundation/exception.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace {

// Sized up front and filled by index. Where a whole command line is passed, entry 0 is the program
// name, so the user's first argument is entry 1.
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
    struct Case
    {
        const char* name;
        bool sample;
    };
    // Only the end of the name counts: "clip.ntsc.config" is no sample file, and a trailing space
    // spoils the match. The dot is required but nothing need stand before it, so ".ntsc" passes
    // and "ntsc" does not. A single "-" counts as a sample file, "--" does not.
    for (const Case c : {Case{"clip.ntsc", true},
                         Case{"CLIP.NTSC", true},
                         Case{"a.NtSc", true},
                         Case{".ntsc", true},
                         Case{"ntsc", false},
                         Case{"clip.ntsc.config", false},
                         Case{"clip.cfg", false},
                         Case{"clip.ntsc ", false},
                         Case{"clip.ntsd", false},
                         Case{"", false},
                         Case{"capture.tbc", true},
                         Case{"CAPTURE.TbC", true},
                         Case{"capture.tbc.json", false},
                         Case{"capture_tbc", false},
                         Case{"clip.CVBSY", true},
                         Case{"holiday.mp4", true},
                         Case{"HOLIDAY.MKV", true},
                         Case{"x.M2ts", true},
                         Case{"clip.mp4.config", false},
                         Case{"mp4", false},
                         Case{"-", true},
                         Case{"--", false}})
        EXPECT_EQ(CommandLine::isSampleFile(String(c.name)), c.sample) << c.name;
}

TEST(CommandLine, ASampleFileIsDecodedWithTheDefaultConfiguration)
{
    // The sample file is kept as an argument of its own after the inserted default.config, so four
    // arguments stay four.
    const CommandLine line = CommandLine::classify(strings({"cvdecode", "CLIP.NTSC", "x", "y"}));
    EXPECT_TRUE(line.sampleFileArgument);
    EXPECT_EQ(line.configurationFile.toStdString(), "default.config");
    EXPECT_EQ(texts(line.arguments), (std::vector<std::string>{"cvdecode default.config", "CLIP.NTSC", "x", "y"}));
}

TEST(CommandLine, AnyOtherArgumentIsTheConfigurationFile)
{
    // Here the first argument is itself the configuration and is folded into entry 0, so three
    // arguments become two and a.ntsc lands at index 1.
    const CommandLine line = CommandLine::classify(strings({"cvdecode", "clip.cfg", "a.ntsc"}));
    EXPECT_FALSE(line.sampleFileArgument);
    EXPECT_EQ(line.configurationFile.toStdString(), "clip.cfg");
    EXPECT_EQ(texts(line.arguments), (std::vector<std::string>{"cvdecode clip.cfg", "a.ntsc"}));

    const CommandLine alone = CommandLine::classify(strings({"cvdecode", "clip.ntsc.config"}));
    EXPECT_EQ(texts(alone.arguments), (std::vector<std::string>{"cvdecode clip.ntsc.config"}));
}

// Built on the first call and kept until the program ends, so callers may hold the reference. The
// expected suggestions below depend on these names: a new one within two edits of a misspelling
// used there could change the message.
const std::vector<String>& someSettings()
{
    static const std::vector<String> names{String("zoom"), String("output"), String("inputNTSC"), String("hue")};
    return names;
}

// Writes each setting as position, name, value in brackets and the argument's full text. The
// brackets keep an empty value visible, as in "6 zoom [] zoom=". An Exception from
// settingArguments() passes through to the caller.
std::vector<std::string> found(std::initializer_list<const char*> argv)
{
    std::vector<std::string> got;
    for (const SettingArgument& s : CommandLine::settingArguments(strings(argv), someSettings()))
        got.push_back(std::to_string(s.position) + " " + s.name.toStdString() + " [" + s.value.toStdString() + "] "
                      + s.text.toStdString() + (s.literal ? " literal" : ""));
    return got;
}

// Positions are indices into argv. "zoom=1" at 1 is not a sample file name, so it takes the
// configuration's place and is not reported, which leaves clip.ntsc at 4 free to become the input.
// A setting given twice is reported twice, in order.
TEST(CommandLine, SettingArgumentsAreTheLaterNameValueArgumentsAndTheInputAfterAConfiguration)
{
    // The first argument is always the input or configuration; the value
    // is all after the first "=", whatever it holds; a text before "=" that
    // is no name is a plain argument; the first input file after a
    // configuration is the input, later ones plain arguments.
    EXPECT_EQ(
        found({"cvdecode", "zoom=1", "zoom=3", "plain", "clip.ntsc", "output=a=b.avi", "zoom=", "./x=3", "hue=-30",
               "other.tbc", "zoom"}),
        (std::vector<std::string>{"2 zoom [3] zoom=3", "4 inputNTSC [clip.ntsc] clip.ntsc literal",
                                  "5 output [a=b.avi] output=a=b.avi", "6 zoom [] zoom=", "8 hue [-30] hue=-30"}));
    // With an input file first, a later one is a plain argument.
    EXPECT_EQ(found({"cvdecode", "a.ntsc", "b.ntsc", "zoom=2"}), (std::vector<std::string>{"3 zoom [2] zoom=2"}));
    // The ending is matched in either letter case, but the value keeps the spelling it was given.
    EXPECT_EQ(found({"cvdecode", "my.config", "CAP.TBC"}),
              (std::vector<std::string>{"2 inputNTSC [CAP.TBC] CAP.TBC literal"}));
}

TEST(CommandLine, MistakesFailWithWhatWasWrong)
{
    struct Case
    {
        std::initializer_list<const char*> argv;
        const char* message;
    };
    const std::string longName(300, 'q');
    // Needs a name of its own because the case below stores only the pointer from c_str().
    const std::string longArgument = longName + "=1";
    // An argument starting with "-" is refused as an option even in first place, and even when a
    // known setting follows the dashes, as in --zoom=3.
    for (const Case& c : {Case{{"cvdecode", "clip.ntsc", "zom=3"}, "Unknown setting zom : did you mean zoom?"},
                          Case{{"cvdecode", "clip.ntsc", "Zoom=3"}, "Unknown setting Zoom : did you mean zoom?"},
                          Case{{"cvdecode", "clip.ntsc", "huex2=3"}, "Unknown setting huex2 : did you mean hue?"},
                          Case{{"cvdecode", "clip.ntsc", "brightness=3"}, "Unknown setting brightness"},
                          Case{{"cvdecode", "clip.ntsc", "-y"}, "Unknown option -y"},
                          Case{{"cvdecode", "-y", "clip.ntsc"}, "Unknown option -y"},
                          Case{{"cvdecode", "my.config", "--zoom=3"}, "Unknown option --zoom=3"},
                          Case{{"cvdecode", "clip.ntsc", longArgument.c_str()}, nullptr}}) {
        // Reaching ADD_FAILURE means nothing was thrown; it records the failure and lets the
        // remaining cases run. Each case has at least three entries, so index 2 is valid.
        try {
            CommandLine::settingArguments(strings(c.argv), someSettings());
            ADD_FAILURE() << "accepted " << c.argv.begin()[2];
        } catch (const Exception& failure) {
            // A null message marks the overlong name: of its 300 letters the first 200 are quoted,
            // then "...", with no suggestion.
            if (c.message)
                EXPECT_EQ(failure.message().toStdString(), c.message);
            else
                EXPECT_EQ(failure.message().toStdString(), "Unknown setting " + longName.substr(0, 200) + "...");
        }
    }
    // "-" is a name (standard input, the input after a configuration), and
    // the options are answered before this.
    EXPECT_EQ(found({"cvdecode", "my.config", "-", "--help", "-h", "--version"}),
              std::vector<std::string>{"2 inputNTSC [-] - literal"});
}

TEST(CommandLine, SuggestsOnlyANameWithinTwoEdits)
{
    // Letter case counts as an edit: "inputntsc" needs four to become inputNTSC and gets no
    // suggestion. "outptu" is two substitutions from output; "zoooom" loses two letters to give
    // zoom, while "zooooom" would have to lose three.
    const std::vector<String>& names = someSettings();
    EXPECT_EQ(CommandLine::closestName(String("zom"), names).toStdString(), "zoom");
    EXPECT_EQ(CommandLine::closestName(String("outptu"), names).toStdString(), "output");
    EXPECT_EQ(CommandLine::closestName(String("inputntsc"), names).toStdString(), "");
    EXPECT_EQ(CommandLine::closestName(String("zoooom"), names).toStdString(), "zoom");
    EXPECT_EQ(CommandLine::closestName(String("zooooom"), names).toStdString(), "");
}

TEST(CommandLine, SyntaxLineNamesEveryInputKindAndTheSettings)
{
    // The line is spelt out in full, so a change to the accepted endings must be made here too.
    // The second place omits .config, as a configuration can only come first.
    EXPECT_EQ(CommandLine::syntax(String("./cvdecode")).toStdString(),
              "Syntax: ./cvdecode <input file name>(.ntsc|.tbc|.cvbs|.cvbsy|.config)|<video file name>|- [<input file "
              "name>(.ntsc|.tbc|.cvbs|.cvbsy)|<video file name>|-] "
              "[SETTING=VALUE ...]\n");
    const std::string help = CommandLine::help(String("cvdecode"), String()).toStdString();
    // Each kind must open a help line of its own, indented by two spaces and followed by a space,
    // so a kind added to inputKinds() but left out of the help fails here.
    for (const CommandLine::InputKind& kind : CommandLine::inputKinds())
        EXPECT_NE(help.find(std::string("\n  ") + kind.name + " "), std::string::npos) << kind.name;
    EXPECT_NE(help.find("Exit status"), std::string::npos);
}

} // namespace
