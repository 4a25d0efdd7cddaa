// Resolution and evaluation of every expression node.
//
// resolve binds names to member definitions, chooses the functions of calls
// whose callee is an identifier (overload resolution over the function
// tables of the scope chain) and resolves type specifiers; type() gives the
// static type, checking conditionals and array literals only when it is
// asked for; evaluate computes the value against the structure holding the
// members. Values made from literals carry an empty span.
#include "config/expression_nodes.h"
#include "config/function_overload.h"
#include "config/lvalue.h"
#include "config/scope.h"
#include "config/structure.h"
#include "config/tyco_tuple.h"
#include "config/type.h"
#include "config/type_array.h"
#include "config/type_lvalue.h"
#include "config/type_nullary.h"
#include "config/type_structured.h"
#include "config/value.h"
#include "foundation/rational.h"

namespace {

// The type itself, or for an lvalue type the type it refers to.
Tyco referentOf(const Tyco& type)
{
    LValueType lvalue = LValueType::of(type);
    return lvalue.valid() ? lvalue.referent() : type;
}

Value booleanOperand(const Expression& operand, Structure& structure, const char* message)
{
    Value value = operand.readValue(structure);
    if (!(value.type() == BooleanType()))
        operand.span().throwError(String(message));
    return value;
}

} // namespace

// --- handle operations ----------------------------------------------------------

void ExpressionT<void>::resolve(Scope& scope) const { body()->resolve(scope); }

Tyco ExpressionT<void>::type() const { return body()->type(); }

Value ExpressionT<void>::evaluate(Structure& structure) const { return body()->evaluate(structure); }

Value ExpressionT<void>::evaluateSimplified(Structure& structure) const { return evaluate(structure).simplify(); }

// A member that holds no value yet (declared by a type without a default)
// cannot be read.
Value ExpressionT<void>::readValue(Structure& structure) const
{
    Value value = evaluateSimplified(structure);
    if (!LValueType::of(value.type()).valid())
        return value;
    Value stored = value.rValue();
    if (!stored.valid())
        value.span().throwError(abbreviated(value.lValue().member().toString())
                                + " not defined and no default is available.");
    return stored;
}

// --- names ------------------------------------------------------------------------

// Definitions are searched scope by scope outwards; function tables are not
// searched, so a name that only denotes functions is no value.
void IdentifierT<void>::Body::resolve(Scope& scope)
{
    Identifier self(this);
    for (Scope* s = &scope; s != nullptr; s = s->outer()) {
        auto* entry = s->definitions().find(self);
        if (entry == nullptr)
            continue;
        _declaredType = entry->value.declaredType();
        _path = ResolutionPath::here();
        return;
    }
    span().throwError("Unknown identifier " + abbreviated(toString()));
}

Tyco IdentifierT<void>::Body::type() const { return _declaredType; }

Value IdentifierT<void>::Body::evaluate(Structure& structure) const
{
    return _path.fetch(Identifier(const_cast<Body*>(this)), structure, _declaredType);
}

// --- literals -----------------------------------------------------------------------

void NumericLiteralT<void>::Body::resolve(Scope&) {}

Tyco NumericLiteralT<void>::Body::type() const
{
    return _denominator == 1 ? Tyco(IntegerType()) : Tyco(RationalType());
}

Value NumericLiteralT<void>::Body::evaluate(Structure&) const { return Value(Rational(_numerator, _denominator)); }

void ExpressionT<void>::StringLiteralBody::resolve(Scope&) {}

Tyco ExpressionT<void>::StringLiteralBody::type() const { return StringType(); }

Value ExpressionT<void>::StringLiteralBody::evaluate(Structure&) const { return Value(_text); }

void ExpressionT<void>::BooleanBody::resolve(Scope&) {}

Tyco ExpressionT<void>::BooleanBody::type() const { return BooleanType(); }

Value ExpressionT<void>::BooleanBody::evaluate(Structure&) const { return Value(value()); }

void ExpressionT<void>::UnitBody::resolve(Scope&) {}

Tyco ExpressionT<void>::UnitBody::type() const { return VoidType(); }

Value ExpressionT<void>::UnitBody::evaluate(Structure&) const { return Value(); }

void ExpressionListBody::resolve(Scope& scope)
{
    for (const Expression& e : _elements)
        e.resolve(scope);
}

void ExpressionT<void>::TupleBody::resolve(Scope& scope) { ExpressionListBody::resolve(scope); }

// The unit tuple instantiated with each element's type in order.
Tyco ExpressionT<void>::TupleBody::type() const
{
    TupleTyco tuple = TupleTyco::unit();
    for (const Expression& e : elements()) {
        Tyco element = e.type();
        if (!element.valid())
            return Tyco();
        tuple = tuple.instantiate(element);
    }
    return tuple;
}

Value ExpressionT<void>::TupleBody::evaluate(Structure& structure) const
{
    TupleTyco tuple = TupleTyco::unit();
    List<Value> values;
    for (const Expression& e : elements()) {
        Value value = e.evaluateSimplified(structure);
        tuple = tuple.instantiate(value.type());
        values.add(value);
    }
    return Value(tuple, values);
}

void ExpressionT<void>::ArrayLiteralBody::resolve(Scope& scope) { ExpressionListBody::resolve(scope); }

// Every element must have the type of element 0. The static type is then
// the nameless structured type with one positional member per element, the
// type that evaluation gives the literal's value.
Tyco ExpressionT<void>::ArrayLiteralBody::type() const
{
    Tyco common;
    List<StructuredType::Member> members;
    int position = 0;
    for (const Expression& e : elements()) {
        Tyco element = e.type();
        if (position == 0)
            common = element;
        else if (!(element == common))
            e.span().throwError("Array literal has inconsistent types. Element 0 has type "
                                + abbreviated(common.toString()) + ", element" + decimal(position) + " has type "
                                + abbreviated(element.toString()) + ".");
        members.add(StructuredType::Member(String(), element));
        ++position;
    }
    if (position == 0)
        return emptyStructureValue().type();
    return StructuredType(String(), members);
}

Value ExpressionT<void>::ArrayLiteralBody::evaluate(Structure& structure) const
{
    List<Value> values;
    for (const Expression& e : elements())
        values.add(e.evaluateSimplified(structure));
    return StructuredType::literal(values);
}

// --- member access --------------------------------------------------------------------

namespace {

StructuredType structuredTypeOf(const Expression& left)
{
    StructuredType type = StructuredType::of(referentOf(left.type()));
    if (!type.valid())
        left.span().throwError("Expression has no members");
    return type;
}

} // namespace

void ExpressionT<void>::DotBody::resolve(Scope& scope)
{
    _left.resolve(scope);
    StructuredType type = structuredTypeOf(_left);
    if (!type.memberType(_member).valid())
        _member.span().throwError("Expression has no member named " + abbreviated(_member.toString()));
}

Tyco ExpressionT<void>::DotBody::type() const { return structuredTypeOf(_left).memberType(_member); }

// The member's value out of the structured value's table. Members of
// structured values are read, not assigned: structured values are immutable.
Value ExpressionT<void>::DotBody::evaluate(Structure& structure) const
{
    Value left = _left.evaluateSimplified(structure);
    if (LValueType::of(left.type()).valid())
        left = _left.readValue(structure);
    StructuredType type = StructuredType::of(left.type());
    if (!type.valid() || !type.memberType(_member).valid())
        span().throwError("Expression has no member named " + abbreviated(_member.toString()));
    Value::MemberTable table = left.members();
    auto* entry = table.valid() ? table.find(_member) : nullptr;
    Value member = entry ? entry->value : type.member(type.memberIndex(_member)).defaultValue;
    return member.withSpan(span());
}

// --- logical and conditional operators --------------------------------------------------

void BinaryExpressionT<void>::Body::resolve(Scope& scope)
{
    _left.resolve(scope);
    _right.resolve(scope);
}

Tyco BinaryExpressionT<void>::Body::type() const { return BooleanType(); }

const char* const logicalOperandMessage = "Logical operator requires operand of type Boolean.";

// The right operand is only evaluated when the left one is true.
Value LogicalAndExpressionT<void>::Body::evaluate(Structure& structure) const
{
    if (!booleanOperand(left(), structure, logicalOperandMessage).boolean())
        return Value(false);
    return booleanOperand(right(), structure, logicalOperandMessage);
}

// The right operand is only evaluated when the left one is false.
Value LogicalOrExpressionT<void>::Body::evaluate(Structure& structure) const
{
    if (booleanOperand(left(), structure, logicalOperandMessage).boolean())
        return Value(true);
    return booleanOperand(right(), structure, logicalOperandMessage);
}

void ConditionalExpressionT<void>::Body::resolve(Scope& scope)
{
    _condition.resolve(scope);
    _true.resolve(scope);
    _false.resolve(scope);
}

Tyco ConditionalExpressionT<void>::Body::type() const
{
    Tyco t = _true.type();
    Tyco f = _false.type();
    if (!(t == f))
        span().throwError("True expression has type " + (t.valid() ? abbreviated(t.toString()) : String())
                          + " and false expression has type " + (f.valid() ? abbreviated(f.toString()) : String())
                          + ".");
    return t;
}

// Only the chosen branch is evaluated.
Value ConditionalExpressionT<void>::Body::evaluate(Structure& structure) const
{
    Value condition = booleanOperand(_condition, structure, "Conditional operator requires operand of type Boolean.");
    return (condition.boolean() ? _true : _false).evaluateSimplified(structure);
}

// --- calls ------------------------------------------------------------------------------

// A call needs each argument's static type to choose its function; an
// argument whose type is only known when it is evaluated is refused.
void FunctionCallExpressionT<void>::Body::resolveArguments(Scope& scope)
{
    _argumentTypes = List<Tyco>();
    for (const Expression& argument : _arguments) {
        argument.resolve(scope);
        Tyco type = argument.type();
        if (!type.valid())
            argument.span().throwError("The type of this argument is not known before it is "
                                       "evaluated");
        _argumentTypes.add(type);
    }
}

List<Value> FunctionCallExpressionT<void>::Body::readArguments(Structure& structure) const
{
    List<Value> values;
    for (const Expression& argument : _arguments)
        values.add(argument.readValue(structure));
    return values;
}

void FunctionCallExpressionT<void>::FunctionCallBody::resolve(Scope& scope)
{
    resolveArguments(scope);
    Identifier callee = Identifier(_callee.as<Identifier::Body>());
    if (!callee.valid()) {
        _callee.resolve(scope);
        return;
    }
    List<List<Funco>> candidates;
    for (Scope* s = &scope; s != nullptr; s = s->outer())
        if (auto* entry = s->functions().find(callee))
            candidates.add(entry->value);
    _function = resolveOverload(callee, candidates, argumentTypes(), span());
}

// The return type of the chosen signature. Indexing an array gives its
// element type; other functions without a signature have no static type.
Tyco FunctionCallExpressionT<void>::FunctionCallBody::type() const
{
    if (!_function.valid())
        return Tyco();
    FunctionType signature = FunctionType::of(_function.type());
    if (signature.valid())
        return signature.returnType();
    if (_function.name() == Identifier::forOperator("[]")) {
        ArrayType array = ArrayType::of(referentOf(*argumentTypes().begin()));
        if (array.valid())
            return array.element();
    }
    return Tyco();
}

Value FunctionCallExpressionT<void>::FunctionCallBody::evaluate(Structure& structure) const
{
    List<Value> arguments = readArguments(structure);
    if (_function.valid())
        return callFunction(_function, arguments, span());
    Value callee = _callee.readValue(structure);
    if (callee.type() == FuncoType())
        return callOverloadSet(OverloadSet::of(callee.payload()), arguments, span());
    _callee.span().throwError("Expression is not a function.");
}

void FunctionCallExpressionT<void>::ConstructorCallBody::resolve(Scope& scope)
{
    resolveArguments(scope);
    _type = resolveToType(_specifier, scope);
}

Tyco FunctionCallExpressionT<void>::ConstructorCallBody::type() const { return _type; }

// Each argument converted to the member at its position.
Value FunctionCallExpressionT<void>::ConstructorCallBody::evaluate(Structure& structure) const
{
    List<Value> arguments = readArguments(structure);
    StructuredType type = StructuredType::of(_type);
    if (!type.valid())
        span().throwError("Only structure types can be constructed at the moment.");
    if (arguments.count() > type.memberCount())
        span().throwError("Too many arguments to construct " + abbreviated(type.toString()) + ": it has "
                          + decimal(type.memberCount()) + " members.");
    List<Value> converted;
    int i = 0;
    for (const Value& argument : arguments)
        converted.add(argument.convertedTo(type.member(i++).type));
    return type.constructValue(converted, span());
}

void VariableDefinitionT<void>::Body::resolve(Scope& scope)
{
    _scope = &scope;
    if (!_type.valid() && _specifier.valid()) {
        Tyco tyco = _specifier.resolve(scope);
        if (Type::of(tyco).valid())
            _type = tyco;
    }
    if (_initialValue.valid())
        _initialValue.resolve(scope);
}

Tyco VariableDefinitionT<void>::Body::type() const { return _type; }

// The initial value converted to the declared type; without one, the type's
// default, as for an object created without "=".
Value VariableDefinitionT<void>::Body::evaluate(Structure& structure) const
{
    Tyco type = _type;
    if (!type.valid())
        type = resolveToType(_specifier, *_scope);
    Value initial =
        _initialValue.valid() ? _initialValue.evaluateSimplified(structure).rValue() : emptyStructureValue();
    return initial.convertedTo(type);
}
