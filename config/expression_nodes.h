/*
 * Each expression kind here is a light handle class plus a Body that holds the node's parts and
 * answers the same questions: its text, its static type, its value in a structure and whether
 * evaluating it can have effects. The parser builds bodies bottom-up, giving each a span and, for
 * the compound ones, a depth worked out from the parts. resolve(scope) then runs before type and
 * evaluate, because it fills what the parser cannot know: argument types, the chosen function,
 * constructed and declared types. The logical and conditional operators have their own nodes,
 * while the other operators share the call nodes.
 */
#pragma once
// The node classes of the expression parse tree: literals, lists, member
// access, the logical and conditional operators, calls, constructor calls and
// variable definitions. Operator expressions are calls whose callee is an
// operator identifier; their text is the call's, so a + b reads
// operator+(a, b).
#include "config/expression.h"
#include "config/function.h"
#include "config/identifier.h"
#include "config/tyco.h"
#include "config/type_specifier.h"
#include "foundation/list.h"

// --- literals -----------------------------------------------------------------

template <class T> class NumericLiteralT;

// An exact rational literal, numerator and denominator in lowest terms.
template <> class NumericLiteralT<void> : public Expression
{
public:
    class Body;
    NumericLiteralT(int numerator, int denominator, const Span& span);
};
using NumericLiteral = NumericLiteralT<void>;

class NumericLiteralT<void>::Body : public Expression::Body
{
public:
    // Stores the pair as given, without reducing it, so the caller must pass lowest terms: 1.5 is
    // 3 and 2, not 6 and 4.
    Body(int numerator, int denominator, const Span& span)
        : Expression::Body(span), _numerator(numerator), _denominator(denominator)
    {}
    int numerator() const { return _numerator; }
    int denominator() const { return _denominator; }
    String toString() const override;
    Value evaluate(Structure& structure) const override;
    Tyco type() const override;
    void resolve(Scope& scope) override;
    bool hasEffects() const override { return false; }

private:
    int _numerator;
    int _denominator;
};

class ExpressionT<void>::StringLiteralBody : public Expression::Body
{
public:
    // A literal longer than a String value may be fails at its span.
    StringLiteralBody(const String& text, const Span& span);
    const String& text() const { return _text; }
    // A string literal is already text, so its string form is the same node, returned through the
    // handle passed in.
    Expression stringForm(const Expression& self) const override { return self; }
    String toString() const override;
    Value evaluate(Structure& structure) const override;
    Tyco type() const override;
    void resolve(Scope& scope) override;
    bool hasEffects() const override { return false; }

private:
    String _text;
};

// Holds no value of its own: the two subclasses differ only in what value() returns, so text, type
// and evaluation are written once here for both.
class ExpressionT<void>::BooleanBody : public Expression::Body
{
public:
    using Expression::Body::Body;
    virtual bool value() const = 0;
    Expression stringForm(const Expression& self) const override;
    // Yields the very words the parser matches as keywords, so the text of a boolean literal reads
    // back as the same literal.
    String toString() const override { return value() ? String("true") : String("false"); }
    Value evaluate(Structure& structure) const override;
    Tyco type() const override;
    void resolve(Scope& scope) override;
    bool hasEffects() const override { return false; }
};

class ExpressionT<void>::TrueBody : public Expression::BooleanBody
{
public:
    using BooleanBody::BooleanBody;
    bool value() const override { return true; }
};

class ExpressionT<void>::FalseBody : public Expression::BooleanBody
{
public:
    using BooleanBody::BooleanBody;
    bool value() const override { return false; }
};

// "()", the expression of type Void.
class ExpressionT<void>::UnitBody : public Expression::Body
{
public:
    using Expression::Body::Body;
    Expression stringForm(const Expression& self) const override;
    String toString() const override { return "()"; }
    Value evaluate(Structure& structure) const override;
    Tyco type() const override;
    void resolve(Scope& scope) override;
    bool hasEffects() const override { return false; }
};

// Shared by tuples and array literals: a bracketed list of elements.
class ExpressionListBody : public Expression::Body
{
public:
    // The list sits one level above its deepest element: elements of depth 2 and 5 give a list of
    // depth 6.
    ExpressionListBody(const List<Expression>& elements, const Span& span)
        : Expression::Body(span, deepestOf(elements) + 1), _elements(elements)
    {}
    const List<Expression>& elements() const { return _elements; }
    bool hasEffects() const override;
    void resolve(Scope& scope) override;

protected:
    // The brackets are parameters because they are what sets the two kinds of list apart in text:
    // the same elements read (a, b) from a tuple and {a, b} from an array literal.
    String elementsText(const String& open, const String& close) const;
    Expression elementsStringForm(const String& open, const String& close) const;

private:
    List<Expression> _elements;
};

// "(a, b, ...)": two or more elements.
class ExpressionT<void>::TupleBody : public ExpressionListBody
{
public:
    using ExpressionListBody::ExpressionListBody;
    Expression stringForm(const Expression& self) const override;
    String toString() const override { return elementsText("(", ")"); }
    Value evaluate(Structure& structure) const override;
    Tyco type() const override;
    void resolve(Scope& scope) override;
};

// "{a, b, ...}": zero or more elements.
class ExpressionT<void>::ArrayLiteralBody : public ExpressionListBody
{
public:
    using ExpressionListBody::ExpressionListBody;
    Expression stringForm(const Expression& self) const override;
    String toString() const override { return elementsText("{", "}"); }
    Value evaluate(Structure& structure) const override;
    Tyco type() const override;
    void resolve(Scope& scope) override;
};

// --- member access and the logical and conditional operators -----------------

class ExpressionT<void>::DotBody : public Expression::Body
{
public:
    // Only the left side is an expression; the member is a bare name. A chain nests to the left,
    // so a.b.c is the member c of the node for a.b.
    DotBody(const Expression& left, const Identifier& member, const Span& span)
        : Body(span, above({depthOf(left), depthOf(member)})), _left(left), _member(member)
    {}
    const Expression& left() const { return _left; }
    const Identifier& member() const { return _member; }
    String toString() const override;
    Value evaluate(Structure& structure) const override;
    Tyco type() const override;
    void resolve(Scope& scope) override;
    // Naming a member does nothing by itself, so the left side decides. f(x).y reports effects
    // because its left side is a call, and calls always do.
    bool hasEffects() const override { return _left.hasEffects(); }

private:
    Expression _left;
    Identifier _member;
};

template <class T> class BinaryExpressionT;

// Common base of the && and || nodes. Arithmetic and comparison operators do not derive from it,
// since they are built as calls.
template <> class BinaryExpressionT<void> : public Expression
{
public:
    class Body;

protected:
    // Protected, so a binary node can be made only through a derived class that supplies its own
    // body.
    explicit BinaryExpressionT(Expression::Body* body) : Expression(body) {}
};
using BinaryExpression = BinaryExpressionT<void>;

class BinaryExpressionT<void>::Body : public Expression::Body
{
public:
    // Takes no operator span: the parser passes just the two operands, so the position of the &&
    // or || is not kept in the node.
    Body(const Expression& left, const Expression& right);
    const Expression& left() const { return _left; }
    const Expression& right() const { return _right; }
    // Typing and resolution are shared by both logical operators; the derived bodies add text,
    // string form and evaluation.
    Tyco type() const override;
    void resolve(Scope& scope) override;
    // Answers for what may happen, not for what will: a || f() reports effects although f() is
    // skipped when a is true.
    bool hasEffects() const override { return _left.hasEffects() || _right.hasEffects(); }

private:
    Expression _left;
    Expression _right;
};

template <class T> class LogicalAndExpressionT;

template <> class LogicalAndExpressionT<void> : public BinaryExpression
{
public:
    class Body;
    LogicalAndExpressionT(const Expression& left, const Expression& right);
};
using LogicalAndExpression = LogicalAndExpressionT<void>;

// The operands, their resolution and the result type come from the base; what is particular to &&
// is its text and the order of evaluation.
class LogicalAndExpressionT<void>::Body : public BinaryExpression::Body
{
public:
    using BinaryExpression::Body::Body;
    Expression stringForm(const Expression& self) const override;
    String toString() const override;
    // The right operand is evaluated only when the left one is true; a false left operand already
    // settles the result.
    Value evaluate(Structure& structure) const override;
};

template <class T> class LogicalOrExpressionT;

template <> class LogicalOrExpressionT<void> : public BinaryExpression
{
public:
    class Body;
    LogicalOrExpressionT(const Expression& left, const Expression& right);
};
using LogicalOrExpression = LogicalOrExpressionT<void>;

class LogicalOrExpressionT<void>::Body : public BinaryExpression::Body
{
public:
    using BinaryExpression::Body::Body;
    Expression stringForm(const Expression& self) const override;
    String toString() const override;
    // The mirror of &&: the right operand is evaluated only when the left one is false.
    Value evaluate(Structure& structure) const override;
};

template <class T> class ConditionalExpressionT;

// condition ? trueExpression : falseExpression
template <> class ConditionalExpressionT<void> : public Expression
{
public:
    class Body;
    // The arguments follow source order, with the spans of the two marks between the operands they
    // separate.
    ConditionalExpressionT(const Expression& condition, const Span& question, const Expression& trueExpression,
                           const Span& colon, const Expression& falseExpression);
};
using ConditionalExpression = ConditionalExpressionT<void>;

class ConditionalExpressionT<void>::Body : public Expression::Body
{
public:
    Body(const Expression& condition, const Span& question, const Expression& trueExpression, const Span& colon,
         const Expression& falseExpression);
    const Expression& condition() const { return _condition; }
    const Expression& trueExpression() const { return _true; }
    const Expression& falseExpression() const { return _false; }
    const Span& questionSpan() const { return _question; }
    const Span& colonSpan() const { return _colon; }
    String toString() const override;
    Value evaluate(Structure& structure) const override;
    Tyco type() const override;
    void resolve(Scope& scope) override;
    bool hasEffects() const override;

private:
    Expression _condition;
    // The spans of "?" and ":" are stored beside the node's own span, because they cannot be
    // recovered from the operands: whitespace may lie on either side of a mark.
    Span _question;
    Expression _true;
    Span _colon;
    Expression _false;
};

// --- calls --------------------------------------------------------------------

template <class T> class FunctionCallExpressionT;

// Calls come in two kinds, told apart by what stands before the arguments: FunctionCallBody has a
// callee expression, ConstructorCallBody a type specifier. The static functions below choose
// between them, and an index such as a[i] goes through call() with the identifier of operator []
// as its callee.
template <> class FunctionCallExpressionT<void> : public Expression
{
public:
    class Body;
    class FunctionCallBody;
    class ConstructorCallBody;

    // callee(arguments...)
    static FunctionCallExpressionT call(const Expression& callee, const List<Expression>& arguments, const Span& span);
    // The call of an operator with one or two operands; its span joins the
    // operands' spans (a prefix operator's includes the operator).
    static FunctionCallExpressionT unary(const String& symbol, const Span& operatorSpan, const Expression& operand);
    // The symbol is passed bare, as "+", without the word operator. The operator's span is
    // separate from the span of the whole call.
    static FunctionCallExpressionT binary(const String& symbol, const Span& operatorSpan, const Expression& left,
                                          const Expression& right);
    // A type specifier is not an expression, so it cannot be the callee of call() and needs this
    // entry of its own.
    static FunctionCallExpressionT construct(const TycoSpecifier& specifier, const List<Expression>& arguments,
                                             const Span& span);

    explicit FunctionCallExpressionT(Body* body);
};
using FunctionCallExpression = FunctionCallExpressionT<void>;

// The half that both kinds of call share: the arguments, and their static types once resolved.
class FunctionCallExpressionT<void>::Body : public Expression::Body
{
public:
    // depth: that of the deepest part other than the arguments.
    Body(const List<Expression>& arguments, const Span& span, int depth)
        : Expression::Body(span, above({deepestOf(arguments), depth})), _arguments(arguments)
    {}
    const List<Expression>& arguments() const { return _arguments; }
    // The callee is not examined, so every call counts as having effects. This includes operators:
    // a + b is a call and answers true, even when a and b are plain literals.
    bool hasEffects() const override { return true; }

protected:
    String argumentsText() const;
    // Resolves the arguments and keeps their static types.
    void resolveArguments(Scope& scope);
    // In argument order, and empty until resolveArguments has run, so a derived resolve must call
    // that before it uses the types to choose a function.
    const List<Tyco>& argumentTypes() const { return _argumentTypes; }
    List<Value> readArguments(Structure& structure) const;

private:
    List<Expression> _arguments;
    List<Tyco> _argumentTypes;
};

// The callee may be any expression, not just a name: in f(x)(y) the callee of the outer call is
// the inner call f(x).
class FunctionCallExpressionT<void>::FunctionCallBody : public FunctionCallExpression::Body
{
public:
    // The callee's depth is handed to the base as the part other than the arguments, so both a
    // long chain of calls and deeply nested arguments count towards the depth.
    FunctionCallBody(const Expression& callee, const List<Expression>& arguments, const Span& span)
        : Body(arguments, span, depthOf(callee)), _callee(callee)
    {}
    const Expression& callee() const { return _callee; }
    // The function chosen at resolution when the callee is an identifier.
    const Funco& function() const { return _function; }
    String toString() const override;
    Value evaluate(Structure& structure) const override;
    Tyco type() const override;
    void resolve(Scope& scope) override;

private:
    Expression _callee;
    // Empty from construction until resolution. For a callee that is not an identifier, the
    // candidates come with the function value and are resolved when that value is called, so test
    // this handle before using it.
    Funco _function;
};

class FunctionCallExpressionT<void>::ConstructorCallBody : public FunctionCallExpression::Body
{
public:
    ConstructorCallBody(const TycoSpecifier& specifier, const List<Expression>& arguments, const Span& span)
        : Body(arguments, span, depthOf(specifier)), _specifier(specifier)
    {}
    const TycoSpecifier& specifier() const { return _specifier; }
    String toString() const override;
    Value evaluate(Structure& structure) const override;
    Tyco type() const override;
    void resolve(Scope& scope) override;

private:
    TycoSpecifier _specifier;
    // The parser supplies only the specifier, which is syntax; the type it names needs a scope and
    // so is not set by the constructor.
    Tyco _type;
};

template <class T> class VariableDefinitionT;

// A type specifier, a name and an optional initial value. The configuration
// object also uses definitions as its record of each member's name and type.
template <> class VariableDefinitionT<void> : public Expression
{
public:
    class Body;
    // Gives an empty handle with no body, so valid() must hold before the accessors are used.
    VariableDefinitionT() = default;
    VariableDefinitionT(const TycoSpecifier& specifier, const Identifier& name, const Expression& initialValue,
                        const Span& span);
    // A record of a member: its name and declared type.
    VariableDefinitionT(const Identifier& name, const Tyco& type);
    // Gives the body under its own class, so callers reach the name, specifier and declared type
    // without a cast.
    Body* body() const;
    const Tyco& declaredType() const;
};
using VariableDefinition = VariableDefinitionT<void>;

class VariableDefinitionT<void>::Body : public Expression::Body
{
public:
    // The initial value may be an empty handle, as in a definition without "=", so depthOf must
    // accept one. The declared type is not a parameter and starts out empty.
    Body(const TycoSpecifier& specifier, const Identifier& name, const Expression& initialValue, const Span& span)
        : Expression::Body(span, above({depthOf(specifier), depthOf(initialValue)})), _specifier(specifier),
          _name(name), _initialValue(initialValue)
    {}
    const TycoSpecifier& specifier() const { return _specifier; }
    const Identifier& name() const { return _name; }
    const Expression& initialValue() const { return _initialValue; }
    // The type of the variable being defined. It is kept apart from type(), which is the type of
    // the definition taken as an expression.
    const Tyco& declaredType() const { return _type; }
    // Lets the type be supplied directly, for a record that starts from a known type and has no
    // specifier to resolve.
    void setDeclaredType(const Tyco& type) { _type = type; }
    String toString() const override;
    Value evaluate(Structure& structure) const override;
    Tyco type() const override;
    void resolve(Scope& scope) override;
    // True even without an initial value, since a definition introduces a variable, and dropping
    // it would lose that variable.
    bool hasEffects() const override { return true; }

private:
    TycoSpecifier _specifier;
    Identifier _name;
    // Empty when the source gave none; check valid() before reading or evaluating it.
    Expression _initialValue;
    Tyco _type;
    // A raw pointer that does not own the scope, which must outlive any use made of it here. Null
    // until it is set.
    Scope* _scope = nullptr;
};
