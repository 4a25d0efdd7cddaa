// Feeds arbitrary bytes to the configuration language twice: to the parsers
// (each position reads an expression or else a type specifier, and every
// tree is printed and turned into its string form), and as configuration
// texts loaded into a ConfigFileT that declares every setting of cvdecode,
// which are then read back into the run's record. The input is split at NUL
// bytes into main.config, a.config and b.config, served from memory, so
// includes (of each other, of themselves, of files that do not exist) are
// reached without touching the machine's files; default.config is the
// program's own. A malformed text must end in an Exception with a message,
// never in a crash, a hang or a sanitizer report.
#include "config/config_file.h"
#include "config/expression.h"
#include "config/expression_parser.h"
#include "config/lexer.h"
#include "config/type_specifier_parser.h"
#include "cvdecode/built_in_configuration.h"
#include "cvdecode/command_line.h"
#include "cvdecode/settings_table.h"
#include "foundation/character_source.h"
#include "foundation/exception.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

void exercise(const Expression& e)
{
    e.toString();
    e.stringForm().toString();
    e.hasEffects();
}

void parseText(const String& text)
{
    CharacterSource source(text, Location(FileSystemObject(), 1, 1, 0));
    skipWhitespace(source);
    while (peekCharacter(source) != -1) {
        Expression e = parseExpression(source);
        if (e.valid()) {
            exercise(e);
            continue;
        }
        TycoSpecifier specifier = parseTycoSpecifier(source);
        if (specifier.valid()) {
            specifier.toString();
            continue;
        }
        // Nothing starts here: step over one code point and go on.
        source.get();
        skipWhitespace(source);
    }
}

// The folder the texts claim to be in; nothing is read from it.
const FileSystemObject& folder()
{
    static const FileSystemObject single(String("/fuzz"));
    return single;
}

void loadTexts(const std::array<String, 3>& texts)
{
    ConfigFile config;
    SettingsTable::declare(config);
    Array<String> arguments(2);
    arguments[0] = String("cvdecode");
    arguments[1] = String("clip.ntsc");
    CommandLine::declareArguments(config, arguments);
    config.setFileReader([&texts](const FileSystemObject& file) {
        if (file.parent() == folder()) {
            const String name = file.name();
            if (name == String("main.config"))
                return texts[0];
            if (name == String("a.config"))
                return texts[1];
            if (name == String("b.config"))
                return texts[2];
            if (name == String("default.config"))
                return builtInDefaultConfiguration();
        }
        throw Exception("Opening file " + file.path() + " : No such file or directory");
    });
    config.load(folder().child(String("main.config")));
    SettingsTable::read(config);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 1 << 16)
        return 0;
    const String text(data, static_cast<int>(size));
    try {
        parseText(text);
    } catch (const Exception&) {}
    std::array<String, 3> texts;
    std::size_t start = 0;
    for (std::size_t i = 0; i < texts.size() && start <= size; ++i) {
        std::size_t end = start;
        while (end < size && data[end] != 0)
            ++end;
        texts[i] = String(data + start, static_cast<int>(end - start));
        start = end + 1;
    }
    try {
        loadTexts(texts);
    } catch (const Exception&) {}
    return 0;
}
