// Feeds arbitrary bytes to the configuration language twice: to the parsers
// (each position reads an expression or else a type specifier, and every
// tree is printed and turned into its string form), and as a configuration
// text loaded into a ConfigFileT with a few declared settings, which are read
// back. A malformed text must end in an Exception with a message, never in a
// crash, a hang or a sanitizer report.
#include "config/config_file.h"
#include "config/expression.h"
#include "config/expression_parser.h"
#include "config/lexer.h"
#include "config/type_specifier_parser.h"
#include "foundation/character_source.h"
#include "foundation/exception.h"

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

// Includes would read files of the machine running the fuzzer, so texts
// that mention them only go through the parsers.
void loadText(const String& text)
{
    if (text.view().find("include") != std::string_view::npos)
        return;
    ConfigFile config;
    config.declare("zoom", 2.0);
    config.declare("showClipping", false);
    config.declare("count", 4);
    config.declare("name", String("name"));
    List<Value> arguments;
    arguments.add(Value(String("program")));
    arguments.add(Value(String("clip.ntsc")));
    config.declare("arguments", arguments);
    config.execute(text);
    config.getDouble("zoom");
    config.getBoolean("showClipping");
    config.getInteger("count");
    config.getString("name");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 1 << 16)
        return 0;
    String text(data, static_cast<int>(size));
    try {
        parseText(text);
    } catch (const Exception&) {
    }
    try {
        loadText(text);
    } catch (const Exception&) {
    }
    return 0;
}
