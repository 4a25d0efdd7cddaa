/*
 * Builds expression nodes, renders them as text and derives their string forms. Operators and
 * named calls become the same kind of call node, differing only in the callee, while logical and
 * conditional operators get nodes of their own so that operands can be skipped. A string form is a
 * new tree that shares the operand handles of the old one, and it has to be resolved before it can
 * be evaluated.
 */
#include "config/expression_nodes.h"

#include "config/value.h"

namespace {

Expression stringLiteral(const String& text, const Span& span)
{
    return Expression(new Expression::StringLiteralBody(text, span));
}

// The separator goes in front of each element but the first, so an empty list yields empty text
// and a call without arguments prints as "()".
String joined(const List<Expression>& list)
{
    String text;
    bool first = true;
    for (const Expression& e : list) {
        if (!first)
            text += ", ";
        text += e.toString();
        first = false;
    }
    return text;
}

} // namespace

// --- literals -----------------------------------------------------------------

NumericLiteralT<void>::NumericLiteralT(int numerator, int denominator, const Span& span)
    : Expression(new Body(numerator, denominator, span))
{}

String NumericLiteralT<void>::Body::toString() const
{
    // The denominator is printed even when it is 1: the literal 3 reads "3/1" in messages.
    return String(decimal(_numerator)) + "/" + decimal(_denominator);
}

ExpressionT<void>::StringLiteralBody::StringLiteralBody(const String& text, const Span& span) : Body(span), _text(text)
{
    // The length is checked while the node is built, before anything can resolve or evaluate it.
    Value::checkStringLength(text.length(), span);
}

String ExpressionT<void>::StringLiteralBody::toString() const
{
    String text("\"");
    const unsigned char* p = _text.data();
    int start = 0;
    // Copies the text in runs, each ending just before a quote or dollar sign. For a"b$ the run a
    // is copied at i = 1 and a backslash added, then the run "b at i = 3 and another backslash,
    // and the $ follows as the tail.
    for (int i = 0; i < _text.length(); ++i) {
        if (p[i] != '"' && p[i] != '$')
            continue;
        text += _text.slice(start, i - start);
        text += "\\";
        // The next run starts at the special character itself, not after it, so the character is
        // copied behind its backslash.
        start = i;
    }
    text += _text.slice(start, _text.length() - start);
    return text + "\"";
}

Expression ExpressionT<void>::BooleanBody::stringForm(const Expression&) const
{
    // The value is fixed when the node is built, so a constant literal replaces the default call
    // of toString.
    return stringLiteral(toString(), span());
}

Expression ExpressionT<void>::UnitBody::stringForm(const Expression&) const { return stringLiteral("()", span()); }

bool ExpressionListBody::hasEffects() const
{
    // Stops at the first element with effects; an empty list has none.
    for (const Expression& e : _elements)
        if (e.hasEffects())
            return true;
    return false;
}

String ExpressionListBody::elementsText(const String& open, const String& close) const
{
    return open + joined(_elements) + close;
}

// open + e1.stringForm + ", " + e2.stringForm + ... + close, built with "+"
// calls left to right like a string literal with embedded expressions.
Expression ExpressionListBody::elementsStringForm(const String& open, const String& close) const
{
    // For the tuple (a, b) the result is ((("(" + a) + ", ") + b) + ")", with a and b in their
    // string forms. The leftmost piece is a string literal, so each "+" joins two strings.
    Expression result;
    auto append = [&](const Expression& piece) {
        // The first piece becomes the result as it is. The operator gets an empty span, since no
        // "+" stands in the source.
        result = result.valid() ? FunctionCallExpression::binary("+", Span(), result, piece) : piece;
    };
    // Holds the literal due before the next element: the opening text at first, the separator from
    // then on.
    String text = open;
    for (const Expression& e : _elements) {
        append(stringLiteral(text, span()));
        append(e.stringForm());
        text = ", ";
    }
    // Without elements the loop never emits the opening text, so it is joined to the closing text
    // here and "()" or "{}" becomes one literal.
    append(stringLiteral(_elements.count() == 0 ? open + close : close, span()));
    return result;
}

Expression ExpressionT<void>::TupleBody::stringForm(const Expression&) const { return elementsStringForm("(", ")"); }

Expression ExpressionT<void>::ArrayLiteralBody::stringForm(const Expression&) const
{
    return elementsStringForm("{", "}");
}

// --- member access and the logical and conditional operators -----------------

String ExpressionT<void>::DotBody::toString() const { return _left.toString() + "." + _member.toString(); }

// Span and depth are both derived from the operands, so neither handle may be empty.
BinaryExpressionT<void>::Body::Body(const Expression& left, const Expression& right)
    : Expression::Body(left.span() + right.span(), above({depthOf(left), depthOf(right)})), _left(left), _right(right)
{}

// Body here is this class's own nested class, which is what gives the node its short-circuit
// evaluation.
LogicalAndExpressionT<void>::LogicalAndExpressionT(const Expression& left, const Expression& right)
    : BinaryExpression(new Body(left, right))
{}

// left ? right.stringForm : "false"
Expression LogicalAndExpressionT<void>::Body::stringForm(const Expression&) const
{
    // Keeps the short circuit: when left is false the text is "false" and right is not evaluated.
    return ConditionalExpression(left(), span(), right().stringForm(), span(), stringLiteral("false", span()));
}

String LogicalAndExpressionT<void>::Body::toString() const
{
    return "(" + left().toString() + " && " + right().toString() + ")";
}

LogicalOrExpressionT<void>::LogicalOrExpressionT(const Expression& left, const Expression& right)
    : BinaryExpression(new Body(left, right))
{}

// left ? "true" : right.stringForm
Expression LogicalOrExpressionT<void>::Body::stringForm(const Expression&) const
{
    // The mirror case: a true left gives "true" without evaluating right.
    return ConditionalExpression(left(), span(), stringLiteral("true", span()), span(), right().stringForm());
}

String LogicalOrExpressionT<void>::Body::toString() const
{
    // The parentheses make nesting explicit, so a && b || c prints as ((a && b) || c).
    return "(" + left().toString() + " || " + right().toString() + ")";
}

ConditionalExpressionT<void>::ConditionalExpressionT(const Expression& condition, const Span& question,
                                                     const Expression& trueExpression, const Span& colon,
                                                     const Expression& falseExpression)
    : Expression(new Body(condition, question, trueExpression, colon, falseExpression))
{}

// The node's span is made from the condition and the false expression; the spans of the two
// operator signs are only stored.
ConditionalExpressionT<void>::Body::Body(const Expression& condition, const Span& question,
                                         const Expression& trueExpression, const Span& colon,
                                         const Expression& falseExpression)
    : Expression::Body(condition.span() + falseExpression.span(),
                       above({depthOf(condition), depthOf(trueExpression), depthOf(falseExpression)})),
      _condition(condition), _question(question), _true(trueExpression), _colon(colon), _false(falseExpression)
{}

String ConditionalExpressionT<void>::Body::toString() const
{
    return "(" + _condition.toString() + " ? " + _true.toString() + " : " + _false.toString() + ")";
}

bool ConditionalExpressionT<void>::Body::hasEffects() const
{
    // Both branches count although evaluation takes just one, because the choice is not known
    // before the condition is evaluated.
    return _condition.hasEffects() || _true.hasEffects() || _false.hasEffects();
}

// --- calls --------------------------------------------------------------------

FunctionCallExpressionT<void>::FunctionCallExpressionT(Body* body) : Expression(body) {}

// The function is not chosen here. Resolving picks an overload if the callee is an identifier;
// otherwise the callee is evaluated and must yield a function.
FunctionCallExpression FunctionCallExpressionT<void>::call(const Expression& callee, const List<Expression>& arguments,
                                                           const Span& span)
{
    return FunctionCallExpression(new FunctionCallBody(callee, arguments, span));
}

FunctionCallExpression FunctionCallExpressionT<void>::unary(const String& symbol, const Span& operatorSpan,
                                                            const Expression& operand)
{
    List<Expression> arguments;
    arguments.add(operand);
    // Unary and binary uses of a symbol get the same callee identifier and differ only in the
    // number of arguments.
    return call(Identifier::forOperator(symbol, operatorSpan), arguments, operatorSpan + operand.span());
}

FunctionCallExpression FunctionCallExpressionT<void>::binary(const String& symbol, const Span& operatorSpan,
                                                             const Expression& left, const Expression& right)
{
    List<Expression> arguments;
    // Left must be added first, since arguments are matched by position: 7 - 2 would otherwise
    // become 2 - 7.
    arguments.add(left);
    arguments.add(right);
    // The call's span comes from the operands alone, so an empty operator span does not affect it.
    return call(Identifier::forOperator(symbol, operatorSpan), arguments, left.span() + right.span());
}

FunctionCallExpression FunctionCallExpressionT<void>::construct(const TycoSpecifier& specifier,
                                                                const List<Expression>& arguments, const Span& span)
{
    return FunctionCallExpression(new ConstructorCallBody(specifier, arguments, span));
}

String FunctionCallExpressionT<void>::Body::argumentsText() const { return "(" + joined(_arguments) + ")"; }

String FunctionCallExpressionT<void>::FunctionCallBody::toString() const
{
    return _callee.toString() + argumentsText();
}

String FunctionCallExpressionT<void>::ConstructorCallBody::toString() const
{
    // Before resolving, only the specifier is known; afterwards the resolved type's text is shown.
    return (_type.valid() ? _type.toString() : _specifier.toString()) + argumentsText();
}

VariableDefinitionT<void>::VariableDefinitionT(const TycoSpecifier& specifier, const Identifier& name,
                                               const Expression& initialValue, const Span& span)
    : Expression(new Body(specifier, name, initialValue, span))
{}

// Defines a member whose type is already known, with neither specifier nor initial value.
// Resolving then leaves the type alone, and evaluating gives that type's default.
VariableDefinitionT<void>::VariableDefinitionT(const Identifier& name, const Tyco& type)
    : Expression(new Body(TycoSpecifier(), name, Expression(), name.span()))
{
    body()->setDeclaredType(type);
}

const Tyco& VariableDefinitionT<void>::declaredType() const { return body()->declaredType(); }

VariableDefinitionT<void>::Body* VariableDefinitionT<void>::body() const { return static_cast<Body*>(Handle::body()); }

String VariableDefinitionT<void>::Body::toString() const
{
    // A definition made from a known type has no specifier, so its text comes from the type, which
    // must be set by then.
    String type = _specifier.valid() ? _specifier.toString() : _type.toString();
    String text = type + " " + _name.toString();
    // With the specifier Integer, the name n and the literal 3, the text is "Integer n = 3/1".
    if (_initialValue.valid())
        text += " = " + _initialValue.toString();
    return text;
}
