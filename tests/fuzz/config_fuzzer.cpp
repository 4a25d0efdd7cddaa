// Feeds arbitrary bytes to the configuration parsers as one text: each
// position reads an expression or else a type specifier, and every tree is
// printed and turned into its string form. A malformed text must end in an
// Exception with a message, never in a crash, a hang or a sanitizer report.
#include "config/expression.h"
#include "config/expression_parser.h"
#include "config/lexer.h"
#include "config/type_specifier_parser.h"
#include "foundation/character_source.h"
#include "foundation/exception.h"

#include <cstddef>
#include <cstdint>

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
    return 0;
}
