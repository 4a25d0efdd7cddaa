/*
 * Sorts the program's arguments into a configuration file, an input and single settings, and
 * builds the syntax and help texts. One table of input kinds serves both sides: names are tested
 * against it, and the syntax line and the help print it, so a new entry is recognised and
 * documented together. classify and settingArguments read the same argv independently and agree on
 * argument 1 because both ask isSampleFile about it. The first yields the configuration's list,
 * the second the changes to apply afterwards, throwing on a mistake. Nothing is kept between
 * calls.
 */
#include "cvdecode/command_line.h"

#include "cvdecode/decoder_input.h"
#include "foundation/exception.h"

#include <algorithm>
#include <numeric>

namespace {

// The kinds in the order the syntax line names them. Videos and standard
// input are known by their own tests, the table of video containers being
// the one in decoder_input.cpp.
constexpr CommandLine::InputKind kinds[] = {
    {".ntsc", "composite sample file: 8-bit samples at four times the colour subcarrier"},
    {".tbc", "time-base-corrected capture of a LaserDisc or tape decoder, its metadata beside it"},
    {".cvbs", "composite CVBS capture, its NAME.meta beside it"},
    {".cvbsy", "luma of a CVBS luma/chroma pair, NAME.cvbsc and NAME.meta beside it"},
    {"video",
     "a video file, made into the composite signal as it is read and decoded the same way, keeping its "
     "length, its whole picture and its sound (see timing, fit and audio); known by the extension of its "
     "container:",
     "<video file name>", isVideoFile, videoExtensionList},
    {"-", "a composite sample stream (as in an .ntsc file) on standard input", "-", isStandardInput},
};

// The help's inputs are listed in a column this wide, their meanings after
// it within this many columns.
constexpr int kindColumn = 10;
constexpr int helpWidth = 100;

// The text from column `indent` on, broken at spaces within helpWidth.
String wrapped(std::string_view text, int indent)
{
    // The first line gets no indent, as the caller has already written up to that column. With
    // indent 10 a line holds at most 90 characters.
    String out;
    int column = indent;
    while (!text.empty()) {
        const std::size_t end = text.find(' ');
        const std::string_view word = text.substr(0, end);
        // The 1 is the space before the word. A line's first word is never moved, so one longer
        // than the line stands alone and overruns helpWidth instead of causing a break before it.
        if (column > indent && column + 1 + static_cast<int>(word.size()) > helpWidth) {
            out += String("\n") + String(" ") * indent;
            column = indent;
        } else if (column > indent) {
            out += " ";
            ++column;
        }
        out += String(word);
        column += static_cast<int>(word.size());
        // find gives npos for the last word; npos + 1 would wrap to 0 and repeat the text for
        // ever, so that case ends the loop explicitly.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    }
    return out;
}

// Suggestions further than this many edits away are more likely wrong than right.
constexpr int suggestionEdits = 2;

// Decides whether the text before a "=" can name a setting: ASCII letters, digits and underscores,
// not starting with a digit. A path such as ./a=b fails here and so is not taken for a setting.
bool isIdentifier(std::string_view text)
{
    const auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
    if (text.empty() || !letter(text[0]))
        return false;
    return std::all_of(text.begin(), text.end(), [&](char c) { return letter(c) || (c >= '0' && c <= '9'); });
}

// Counts the edits with a single row of the usual table: after round i, row[j] is the distance
// between the first i characters of a and the first j of b. "zom" against "zoom" gives 1.
int editDistance(std::string_view a, std::string_view b)
{
    std::vector<int> row(b.size() + 1);
    // Turning an empty text into the first j characters of b takes j insertions.
    std::iota(row.begin(), row.end(), 0);
    for (std::size_t i = 1; i <= a.size(); ++i) {
        int diagonal = row[0];
        row[0] = static_cast<int>(i);
        for (std::size_t j = 1; j <= b.size(); ++j) {
            // row[j] still holds the previous round's value here; it must be saved before being
            // overwritten, as the next j needs it as its diagonal.
            const int above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// "Unknown setting zom : did you mean zoom?"
[[noreturn]] void unknownSetting(const String& name, std::span<const String> settings)
{
    String message = String("Unknown setting ") + abbreviated(name);
    const String closest = CommandLine::closestName(name, settings);
    if (!closest.empty())
        message += String(" : did you mean ") + closest + String("?");
    throw Exception(message);
}

} // namespace

std::span<const CommandLine::InputKind> CommandLine::inputKinds() { return kinds; }

bool CommandLine::isSampleFile(const String& name)
{
    return std::any_of(std::begin(kinds), std::end(kinds), [&](const InputKind& kind) {
        return kind.matches ? kind.matches(name) : endsWithIgnoringCase(name.view(), kind.name);
    });
}

bool CommandLine::isKnownOption(const String& argument)
{
    return argument == String("-h") || argument == String("--help") || argument == String("--version");
}

void CommandLine::declareArguments(ConfigFile& config, const Array<String>& arguments)
{
    List<Value> values;
    for (int i = 0; i < arguments.count(); ++i)
        values.add(Value(arguments[i]));
    config.declare("arguments", values);
}

CommandLine CommandLine::classify(const Array<String>& argv)
{
    CommandLine line;
    line.sampleFileArgument = isSampleFile(argv[1]);
    line.configurationFile = line.sampleFileArgument ? String(defaultConfiguration) : argv[1];
    // A sample file stays in the list for the configuration to pick up; a
    // configuration file is consumed by the first element.
    const int first = line.sampleFileArgument ? 1 : 2;
    // For "prog clip.ntsc zoom=3" first is 1 and count 3: element 0, the file and the setting. For
    // "prog my.config zoom=3" first is 2 and count 2.
    const int count = 1 + std::max(0, argv.count() - first);
    line.arguments = Array<String>(count);
    line.arguments[0] = argv[0] + String(" ") + line.configurationFile;
    for (int i = first; i < argv.count(); ++i)
        line.arguments[1 + i - first] = argv[i];
    return line;
}

std::vector<SettingArgument> CommandLine::settingArguments(const Array<String>& argv, std::span<const String> settings)
{
    std::vector<SettingArgument> found;
    // An input as argument 1 takes the place, so later input names yield no inputNTSC entry.
    bool inputGiven = argv.count() > 1 && isSampleFile(argv[1]);
    for (int i = 1; i < argv.count(); ++i) {
        const String& argument = argv[i];
        // This check comes before the skip of argument 1, so a mistyped option is refused there
        // too. The length test lets a lone "-" through as standard input.
        if (argument.length() > 1 && argument[0] == '-' && !isKnownOption(argument))
            throw Exception(String("Unknown option ") + abbreviated(argument));
        if (i == 1)
            continue; // the input or the configuration, whatever its name
        const std::size_t equals = argument.view().find('=');
        // Tested before the input kinds, so output=clip.ntsc is a setting and not an input. Only
        // the first "=" splits: a=b=c gives the name a and the value b=c.
        if (equals != std::string_view::npos && isIdentifier(argument.view().substr(0, equals))) {
            const int split = static_cast<int>(equals);
            const String name = argument.slice(0, split);
            if (std::find(settings.begin(), settings.end(), name) == settings.end())
                unknownSetting(name, settings);
            found.push_back({i, name, argument.slice(split + 1), argument});
        } else if (!inputGiven && isSampleFile(argument)) {
            found.push_back({i, String("inputNTSC"), argument, argument, true});
            inputGiven = true;
        }
    }
    return found;
}

String CommandLine::closestName(const String& name, std::span<const String> names)
{
    String closest;
    // Starting one above the limit lets the strict comparison below accept at most two edits; on a
    // tie the earlier name stays.
    int fewest = suggestionEdits + 1;
    for (const String& candidate : names) {
        const int edits = editDistance(name.view(), candidate.view());
        if (edits < fewest) {
            fewest = edits;
            closest = candidate;
        }
    }
    return closest;
}

String CommandLine::syntax(const String& program)
{
    String suffixes;
    String others;
    for (const InputKind& kind : kinds) {
        // Kinds with their own test stand outside the bracket of suffixes, each bringing its
        // leading "|", so the result reads (.ntsc|.tbc|.cvbs|.cvbsy|.config)|<video file name>|-.
        if (kind.matches)
            others += String("|") + String(kind.syntax);
        else
            suffixes += (suffixes.empty() ? String() : String("|")) + String(kind.name);
    }
    return String("Syntax: ") + program + " <input file name>(" + suffixes + "|.config)" + others
        + " [<input file name>(" + suffixes + ")" + others + "] [SETTING=VALUE ...]\n";
}

String CommandLine::help(const String& program, const String& settingsListing)
{
    String inputs;
    for (const InputKind& kind : kinds) {
        const String meaning = String(kind.meaning) + (kind.listing ? String(" ") + kind.listing() : String());
        // Pads the name to kindColumn after the two leading spaces: .cvbsy, six characters, gets
        // two. A name must stay shorter than eight characters to keep a gap before its meaning.
        inputs += String("  ") + String(kind.name)
            + String(" ") * (kindColumn - 2 - static_cast<int>(std::string_view(kind.name).size()))
            + wrapped(meaning.view(), kindColumn) + "\n";
    }
    return syntax(program) + "        " + program + " --help | -h | --version\n\n"
        + "Decodes a composite NTSC signal and writes the picture that a colour tube would show as a video\n"
          "file, one frame per field at 60000/1001 frames per second.\n\n"
          "Inputs, known by their names (suffixes in any letter case):\n"
        + inputs
        + "  .config a configuration file (any other name): the settings of the run. An input file after it\n"
          "          is the input, as if inputNTSC were set to it after the configuration. With an input\n"
          "          file first, the settings come from default.config in the current folder (the built-in\n"
          "          copy when it has none).\n\n"
          "SETTING=VALUE arguments then change single settings, written as in a configuration file (zoom=3,\n"
          "overscan=1/20; a text setting also takes its text bare: output=clip.mkv). A name that is no\n"
          "setting, or an argument starting with \"-\" that is no option, is refused; reach a file of such a\n"
          "name by its path (./-y). Other arguments reach the configuration as `arguments`.\n\n"
          "Exit status: 0 when the whole input was decoded (or the help or version was written), 1 after a\n"
          "failure or without an argument, 128 plus the signal's number when a signal stopped the run (the\n"
          "frames written until then stay readable).\n\n"
          "Settings:\n"
        + settingsListing;
}
