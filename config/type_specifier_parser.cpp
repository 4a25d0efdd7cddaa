/*
 * Parses type specifiers by recursive descent: parseTycoSpecifier reads a base, wraps suffixes
 * around it, and is entered again through parseTypeList for template arguments and function
 * parameters. Where a reading may turn out wrong, the work is done on a copy of the source that is
 * assigned back on success, so the caller can try the same text another way. Other mistakes throw
 * at once, such as a missing type after a comma.
 */
#include "config/type_specifier_parser.h"

#include "config/expression_parser.h"
#include "config/lexer.h"
#include "config/tokens.h"

namespace {

// type specifier { "," type specifier }, the first one optional. A "," that
// is not followed by a specifier fails: the list has begun.
List<TycoSpecifier> parseTypeList(CharacterSource& source, bool firstRequired, bool& complete)
{
    List<TycoSpecifier> list;
    complete = true;
    TycoSpecifier first = parseTycoSpecifier(source);
    if (!first.valid()) {
        // With no first specifier the list is complete just when it may be empty: () is a
        // parameter list, but <> is not an argument group.
        complete = !firstRequired;
        return list;
    }
    list.add(first);
    while (matchCharacter(source, ',')) {
        skipWhitespace(source);
        TycoSpecifier next = parseTycoSpecifier(source);
        if (!next.valid())
            source.location().throwError("Type specifier expected");
        list.add(next);
    }
    return list;
}

// "Class" "{" "}" or "TypeOf" "(" expression ")".
TycoSpecifier parseKeywordBase(CharacterSource& source)
{
    Span span;
    if (matchKeyword(source, "Class", &span)) {
        // Once the keyword has matched there is no way back: the braces are expected, not tried.
        expectCharacter(source, '{', &span);
        skipWhitespace(source);
        expectCharacter(source, '}', &span);
        skipWhitespace(source);
        return TycoSpecifier(new ClassTycoSpecifier::Body(span));
    }
    if (matchKeyword(source, "TypeOf", &span)) {
        expectCharacter(source, '(', &span);
        skipWhitespace(source);
        Expression expression = parseExpressionOrFail(source);
        expectCharacter(source, ')', &span);
        skipWhitespace(source);
        return TycoSpecifier(new TypeOfTypeSpecifier::Body(expression, span));
    }
    return TycoSpecifier();
}

TycoSpecifier parseBase(CharacterSource& source)
{
    // Identifiers are tried first, so the keyword forms depend on parseTycoIdentifier refusing
    // Class and TypeOf.
    TycoIdentifier identifier = parseTycoIdentifier(source);
    if (!identifier.valid())
        return parseKeywordBase(source);
    TemplateArguments arguments = parseTemplateArguments(source);
    // Malformed arguments also end here: the identifier stands alone and the "<" is left for the
    // caller to read.
    if (!arguments.valid())
        return identifier;
    return TycoSpecifier(
        new TycoSpecifier::InstantiationBody(identifier, arguments, identifier.span() + arguments.body()->span()));
}

// "(" types ")" after a specifier. Only a complete suffix is taken, so
// Integer(3) stays a constructor call while Integer(Boolean) is a function
// type.
bool parseFunctionSuffix(CharacterSource& source, TycoSpecifier& specifier)
{
    CharacterSource s = source;
    Span span;
    if (!matchCharacter(s, '(', &span))
        return false;
    skipWhitespace(s);
    bool complete;
    // The flag is true whenever this returns, as the first type is optional; the closing
    // parenthesis decides. For Integer(3) the list is empty and the match fails at 3, leaving
    // source and specifier untouched. Integer() is taken as a function type without parameters.
    List<TycoSpecifier> parameters = parseTypeList(s, false, complete);
    if (!matchCharacter(s, ')', &span))
        return false;
    skipWhitespace(s);
    source = s;
    specifier = TycoSpecifier(new TypeSpecifier::FunctionBody(specifier, parameters, specifier.span() + span));
    return true;
}

} // namespace

TemplateArguments parseTemplateArguments(CharacterSource& source)
{
    CharacterSource s = source;
    List<TycoSpecifier> arguments;
    Span span;
    bool any = false;
    for (;;) {
        CharacterSource group = s;
        Span groupSpan;
        if (!matchCharacter(group, '<', &groupSpan))
            break;
        skipWhitespace(group);
        bool complete;
        List<TycoSpecifier> list = parseTypeList(group, true, complete);
        // One bad group discards the good ones before it: Array<Integer><3> gives no arguments at
        // all, and source has not moved.
        if (!complete || !matchCharacter(group, '>', &groupSpan))
            return TemplateArguments();
        skipWhitespace(group);
        for (const TycoSpecifier& argument : list)
            arguments.add(argument);
        span = span + groupSpan;
        // Advances past a group only once it is whole, so the next attempt starts right after its
        // ">".
        s = group;
        any = true;
    }
    if (!any)
        return TemplateArguments();
    source = s;
    return TemplateArguments(arguments, span);
}

TycoSpecifier parseTycoSpecifier(CharacterSource& source)
{
    // Lives until the function returns, so it spans the recursion into nested lists.
    NestingGuard guard(source);
    CharacterSource s = source;
    TycoSpecifier specifier = parseBase(s);
    if (!specifier.valid())
        return specifier;
    // Suffixes bind from left to right, each wrapping what was built so far: Integer*(Boolean)* is
    // a pointer to a function that takes Boolean and returns Integer*.
    for (;;) {
        Span star;
        if (matchCharacter(s, '*', &star)) {
            skipWhitespace(s);
            specifier = TycoSpecifier(new TypeSpecifier::PointerBody(specifier, specifier.span() + star));
            continue;
        }
        if (!parseFunctionSuffix(s, specifier))
            break;
    }
    source = s;
    return specifier;
}
