// String concatenation and repetition, and logical negation. A repetition
// count of 0 or below gives the empty string.
#include "config/builtin_function.h"
#include "config/type_nullary.h"

using namespace builtin;

namespace {

Identifier op(const char* symbol) { return Identifier::forOperator(String(symbol)); }

Value concatenate(const Value& a, const Value& b) { return Value(a.string() + b.string()); }
Value repeatRight(const Value& count, const Value& text) { return Value(text.string().repeat(count.integer())); }
Value repeatLeft(const Value& text, const Value& count) { return Value(text.string().repeat(count.integer())); }
Value logicalNot(const Value& a) { return Value(!a.boolean()); }

} // namespace

BUILT_IN_BINARY(AddStringString, op("+"), StringType, StringType, StringType, concatenate)
BUILT_IN_BINARY(MultiplyIntegerString, op("*"), StringType, IntegerType, StringType, repeatRight)
BUILT_IN_BINARY(MultiplyStringInteger, op("*"), StringType, StringType, IntegerType, repeatLeft)
BUILT_IN_UNARY(LogicalNotBoolean, op("!"), BooleanType, BooleanType, logicalNot)
