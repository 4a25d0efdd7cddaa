/*
 * Forwards the calls on an expression handle to the node it holds, and builds the default string
 * form.
 */
#include "config/expression.h"

#include "config/expression_nodes.h"

ExpressionT<void>::ExpressionT(Body* body) : Handle(body) {}

// The cast is unchecked, and the forwarding methods dereference its result, so the handle must
// hold a node.
ExpressionT<void>::Body* ExpressionT<void>::body() const { return static_cast<Body*>(Handle::body()); }

const Span& ExpressionT<void>::span() const { return body()->span(); }

String ExpressionT<void>::toString() const { return body()->toString(); }

Expression ExpressionT<void>::stringForm() const { return body()->stringForm(*this); }

bool ExpressionT<void>::hasEffects() const { return body()->hasEffects(); }

// self.toString(): the call of the member function toString of the value.
Expression ExpressionT<void>::Body::stringForm(const Expression& self) const
{
    Expression member(new DotBody(self, Identifier("toString", span()), span()));
    return FunctionCallExpression::call(member, List<Expression>(), span());
}
