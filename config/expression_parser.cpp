/*
 * A recursive descent parser with one function per precedence level: each level asks the next
 * tighter one for its operands and wraps them in nodes, from parseConditional down to
 * parsePrimary. An empty handle travels upwards to say that no expression starts here, while a
 * failure after an operator or an opening mark has committed the parse is thrown at the current
 * location. Where a form can turn out to be something else, the code works on a copy of the source
 * and assigns it back only on success. Binary chains are loops; real recursion passes through
 * parseConditional, parseUnary or parsePower, which hold a NestingGuard.
 */
#include "config/expression_parser.h"

#include "config/expression_nodes.h"
#include "config/lexer.h"
#include "config/tokens.h"
#include "config/type_specifier_parser.h"

namespace {

Expression parseConditional(CharacterSource& source);
Expression parseUnary(CharacterSource& source);

// A right operand after a matched binary operator is required.
Expression requireOperand(CharacterSource& source, Expression (*parse)(CharacterSource&))
{
    Expression e = parse(source);
    // The operator is already consumed, so an empty handle would wrongly tell the caller that
    // nothing was read. In "1 + )" the failure is raised at the ")".
    if (!e.valid())
        source.location().throwError("Expected expression");
    return e;
}

// One left-associative level: operand { operator operand }, the operators
// tried in the order given. A "|" or "&" immediately followed by another is
// left for the logical levels.
Expression parseLeftAssociative(CharacterSource& source, Expression (*operand)(CharacterSource&),
                                std::initializer_list<String> symbols)
{
    Expression left = operand(source);
    if (!left.valid())
        return left;
    // Each pass folds the tree so far into the left operand, and the right one is read at the
    // tighter level. 8 - 3 - 2 becomes (8 - 3), then (8 - 3) - 2, which is 3; reading the right
    // side at this same level would give 8 - (3 - 2), which is 7.
    for (;;) {
        // Points into symbols, whose strings live until this call returns, so no copy is needed.
        const String* matched = nullptr;
        Span operatorSpan;
        for (const String& symbol : symbols) {
            if (symbol == String("|") || symbol == String("&")) {
                // The look ahead uses a copy, so the source has not moved if the symbol is passed
                // over. For "a || b" the copy reads one "|", sees another and skips the symbol;
                // the loop then ends unmatched and the "||" is left for parseLogicalOr.
                CharacterSource s = source;
                int c = s.get();
                if (c == symbol[0] && peekCharacter(s) == c)
                    continue;
            }
            if (matchString(source, symbol, &operatorSpan)) {
                matched = &symbol;
                break;
            }
        }
        if (!matched)
            return left;
        Expression right = requireOperand(source, operand);
        left = FunctionCallExpression::binary(*matched, operatorSpan, left, right);
    }
}

// "(" argument list ")" after the "(" was matched; the list is empty or
// expressions separated by ",".
List<Expression> parseArguments(CharacterSource& source, Span& span)
{
    skipWhitespace(source);
    List<Expression> arguments;
    Expression first = parseExpression(source);
    if (first.valid()) {
        arguments.add(first);
        while (matchCharacter(source, ',')) {
            skipWhitespace(source);
            // After a "," an argument is required, so f(1,) fails here, whereas the same trailing
            // comma in parseList only makes the list absent.
            arguments.add(parseExpressionOrFail(source));
        }
    }
    // The caller's span goes into this match too, because the span of the whole call is built from
    // it afterwards.
    expectCharacter(source, ')', &span);
    skipWhitespace(source);
    return arguments;
}

// Call and index suffixes, directly after a primary.
Expression parseSuffixes(CharacterSource& source, Expression e)
{
    // Suffixes apply from left to right, each taking the result so far as its target: f(1)[2] is
    // the index 2 applied to the call f(1).
    for (;;) {
        Span span;
        if (matchCharacter(source, '(', &span)) {
            List<Expression> arguments = parseArguments(source, span);
            e = FunctionCallExpression::call(e, arguments, e.span() + span);
            continue;
        }
        if (matchCharacter(source, '[', &span)) {
            // Copied before span is passed to the match of "]", so the operator identifier keeps
            // the position of the "[" alone.
            Span operatorSpan = span;
            skipWhitespace(source);
            Expression index = parseExpressionOrFail(source);
            expectCharacter(source, ']', &span);
            skipWhitespace(source);
            List<Expression> arguments;
            // The indexed expression comes first and the index second, the operand order of
            // operator[](a, i).
            arguments.add(e);
            arguments.add(index);
            e = FunctionCallExpression::call(Identifier::forOperator("[]", operatorSpan), arguments, e.span() + span);
            continue;
        }
        return e;
    }
}

// "(" or "{" list: expressions separated by ","; any malformation makes the
// whole list absent.
bool parseList(CharacterSource& source, int open, int close, List<Expression>& elements, Span& span)
{
    // All reading is done on the copy, so each return of false leaves source at the opening
    // bracket for the next alternative. The elements added before such a return stay in the
    // caller's list.
    CharacterSource s = source;
    if (!matchCharacter(s, open, &span))
        return false;
    skipWhitespace(s);
    // Absence is reported by returning false, but an error inside an element still throws: "(1, )"
    // makes the list absent, while "(1 + )" fails in requireOperand.
    Expression e = parseExpression(s);
    if (e.valid()) {
        elements.add(e);
        while (matchCharacter(s, ',')) {
            skipWhitespace(s);
            e = parseExpression(s);
            if (!e.valid())
                return false;
            elements.add(e);
        }
    }
    if (!matchCharacter(s, close, &span))
        return false;
    skipWhitespace(s);
    source = s;
    return true;
}

// A type specifier starts a constructor call (when "(" follows) or a
// variable definition (when a name follows).
Expression parseSpecifierPrimary(CharacterSource& source, bool& suffixed)
{
    // A specifier alone is not an expression. If neither "(" nor a name follows, the copy is
    // dropped and source has not moved.
    CharacterSource s = source;
    TycoSpecifier specifier = parseTycoSpecifier(s);
    if (!specifier.valid())
        return Expression();
    Span span = specifier.span();
    if (matchCharacter(s, '(', &span)) {
        // From the "(" on there is no way back: a bad argument or a missing ")" throws instead of
        // trying the variable definition.
        List<Expression> arguments = parseArguments(s, span);
        source = s;
        // The suffixes are applied right here, so parsePostfix must be told not to look for them
        // again. A variable definition leaves the flag as it was.
        suffixed = true;
        return parseSuffixes(source, FunctionCallExpression::construct(specifier, arguments, span));
    }
    Identifier name = parseIdentifier(s);
    if (!name.valid())
        return Expression();
    span = span + name.span();
    Expression initialValue;
    // A second copy, so that an "=" with no expression after it is given back: the definition then
    // ends at its name, and source stands before the "=".
    CharacterSource afterEquals = s;
    if (matchString(afterEquals, "=")) {
        initialValue = parseExpression(afterEquals);
        if (initialValue.valid()) {
            s = afterEquals;
            span = span + initialValue.span();
        }
    }
    source = s;
    return VariableDefinition(specifier, name, initialValue, span);
}

// suffixed tells that the call and index suffixes were already applied.
Expression parsePrimary(CharacterSource& source, bool& suffixed)
{
    Expression e = parseQuotedString(source);
    if (e.valid())
        return e;
    e = parseRawString(source);
    if (e.valid())
        return e;
    e = parseNumericLiteral(source);
    if (e.valid())
        return e;
    e = parseIdentifier(source);
    if (e.valid())
        return e;
    e = parseSpecifierPrimary(source, suffixed);
    if (e.valid())
        return e;
    Span span;
    // Tried after identifiers and specifiers, so these keywords are reached only because neither
    // of those parsers accepts them.
    if (matchKeyword(source, "true", &span))
        return Expression(new Expression::TrueBody(span));
    if (matchKeyword(source, "false", &span))
        return Expression(new Expression::FalseBody(span));
    List<Expression> elements;
    if (parseList(source, '(', ')', elements, span)) {
        // The count decides the meaning: "()" is the unit value, "(a)" is a itself with no node
        // for the parentheses, and "(a, b)" is a tuple.
        if (elements.count() == 0)
            return Expression(new Expression::UnitBody(span));
        if (elements.count() == 1)
            return *elements.begin();
        return Expression(new Expression::TupleBody(elements, span));
    }
    // Elements left by a failed "(" list cannot end up here, since source then still stands at "("
    // and this attempt stops at once. Unlike parentheses, "{a}" stays a list of one element and
    // "{}" an empty one.
    if (parseList(source, '{', '}', elements, span))
        return Expression(new Expression::ArrayLiteralBody(elements, span));
    return Expression();
}

Expression parsePostfix(CharacterSource& source)
{
    bool suffixed = false;
    Expression e = parsePrimary(source, suffixed);
    if (!e.valid() || suffixed)
        return e;
    return parseSuffixes(source, e);
}

// Suffixes are read only before the first dot: f(1).b is taken whole, while for a.b(1) this level
// stops after a.b.
Expression parseMember(CharacterSource& source)
{
    Expression e = parsePostfix(source);
    if (!e.valid())
        return e;
    Span dot;
    while (matchString(source, ".", &dot)) {
        Identifier member = parseIdentifier(source);
        // The dot is consumed by now, so a missing name is an error and not the end of the chain.
        if (!member.valid())
            source.location().throwError("Identifier expected");
        e = Expression(new Expression::DotBody(e, member, e.span() + member.span()));
    }
    return e;
}

// member [ "^" power ]: right-associative, and its right operand cannot start
// with a prefix operator.
Expression parsePower(CharacterSource& source)
{
    NestingGuard guard(source);
    Expression left = parseMember(source);
    if (!left.valid())
        return left;
    Span operatorSpan;
    if (!matchString(source, "^", &operatorSpan))
        return left;
    // Recursing into the same level makes the operator group to the right: 2 ^ 3 ^ 2 is 2 ^ 9 =
    // 512, not 8 ^ 2 = 64.
    Expression right = requireOperand(source, parsePower);
    return FunctionCallExpression::binary("^", operatorSpan, left, right);
}

// A prefix operator and its operand; when the operand is absent the level is
// absent too, with the operator consumed.
Expression parseUnary(CharacterSource& source)
{
    NestingGuard guard(source);
    static const String prefixes[] = {"~", "!", "+", "-", "*", "&"};
    for (const String& symbol : prefixes) {
        Span operatorSpan;
        if (matchString(source, symbol, &operatorSpan)) {
            // The operand is read at this same level, so prefixes stack and the innermost applies
            // first: -~a is the minus of ~a.
            Expression operand = parseUnary(source);
            if (!operand.valid())
                return operand;
            return FunctionCallExpression::unary(symbol, operatorSpan, operand);
        }
    }
    // Powers bind tighter than prefixes: for -2 ^ 2 the minus is matched first and takes 2 ^ 2 as
    // its operand, giving -4.
    return parsePower(source);
}

Expression parseMultiplicative(CharacterSource& source)
{
    return parseLeftAssociative(source, parseUnary, {"*", "/", "%"});
}

// Products are complete before "+" or "-" is looked for, so 10 - 2 * 3 is 10 - 6 = 4.
Expression parseAdditive(CharacterSource& source)
{
    return parseLeftAssociative(source, parseMultiplicative, {"+", "-"});
}

// Looser than addition: 1 << 2 + 1 groups as 1 << (2 + 1).
Expression parseShift(CharacterSource& source) { return parseLeftAssociative(source, parseAdditive, {"<<", ">>"}); }

Expression parseRelational(CharacterSource& source)
{
    // The longer symbols must come first. With "<" ahead of "<=", the text a <= b would match "<"
    // and leave "= b" where an operand is required.
    return parseLeftAssociative(source, parseShift, {"<=", ">=", "<", ">"});
}

Expression parseEquality(CharacterSource& source)
{
    return parseLeftAssociative(source, parseRelational, {"==", "!="});
}

// Looser than equality, as in C: a & b == c groups as a & (b == c).
Expression parseBitwiseAnd(CharacterSource& source) { return parseLeftAssociative(source, parseEquality, {"&"}); }

// "^" is taken by the power operator, so exclusive or is written "~". Position tells it from the
// prefix: in a ~ ~b the first is binary, the second a complement.
Expression parseExclusiveOr(CharacterSource& source) { return parseLeftAssociative(source, parseBitwiseAnd, {"~"}); }

Expression parseBitwiseOr(CharacterSource& source) { return parseLeftAssociative(source, parseExclusiveOr, {"|"}); }

// operand { symbol operand }, left-associative. The logical operators get
// nodes of their own, not calls, because they evaluate their right operand
// only when it decides the result.
template <class Node>
Expression parseLogical(CharacterSource& source, Expression (*operand)(CharacterSource&), const char* symbol)
{
    Expression left = operand(source);
    if (!left.valid())
        return left;
    while (matchString(source, String(symbol))) {
        Expression right = requireOperand(source, operand);
        // Assigning to the base handle loses nothing, as the node classes add no fields; the body
        // keeps its own kind.
        left = Node(left, right);
    }
    return left;
}

Expression parseLogicalAnd(CharacterSource& source)
{
    return parseLogical<LogicalAndExpression>(source, parseBitwiseOr, "&&");
}

// Its operands are whole && chains, so a || b && c is a || (b && c).
Expression parseLogicalOr(CharacterSource& source)
{
    return parseLogical<LogicalOrExpression>(source, parseLogicalAnd, "||");
}

// logical-or [ "?" conditional ":" conditional ]: both branches are full
// conditionals, so a ? b : c ? d : e is a ? b : (c ? d : e).
Expression parseConditional(CharacterSource& source)
{
    NestingGuard guard(source);
    Expression condition = parseLogicalOr(source);
    if (!condition.valid())
        return condition;
    Span question;
    // Without a "?" the condition is returned as it is, so ordinary expressions gain no extra
    // node. Once "?" is matched, both branches and the ":" are required.
    if (!matchString(source, "?", &question))
        return condition;
    Expression trueExpression = parseConditional(source);
    if (!trueExpression.valid())
        throwUnexpected(source, "expression");
    Span colon;
    if (!matchString(source, ":", &colon))
        throwUnexpected(source, ":");
    Expression falseExpression = parseConditional(source);
    if (!falseExpression.valid())
        throwUnexpected(source, "expression");
    return ConditionalExpression(condition, question, trueExpression, colon, falseExpression);
}

} // namespace

Expression parseExpression(CharacterSource& source) { return parseConditional(source); }

Expression parseExpressionOrFail(CharacterSource& source)
{
    Expression e = parseExpression(source);
    if (!e.valid())
        source.location().throwError("Expected expression");
    return e;
}

// Enters below the operator levels, so for a.b = 1 it returns a.b and leaves the source at the
// "=".
Expression parseMemberExpression(CharacterSource& source) { return parseMember(source); }
