// String concatenation and repetition, and logical negation. A repetition
// count of 0 or below gives the empty string; a result longer than a string
// value may be fails at the call before anything is allocated.
#include "config/builtin_function.h"
#include "config/type_nullary.h"

#include <cstdint>

using namespace builtin;

namespace {

Value repeated(const String& text, int count, const Span& span)
{
    if (count <= 0 || text.empty())
        return Value(String());
    const std::int64_t length = static_cast<std::int64_t>(text.length()) * count;
    Value::checkStringLength(length, span);
    // Doubling takes a logarithmic number of appends; each appends a copy
    // (sharing the bytes) so that no string reads from itself while growing.
    String result = text;
    while (2 * static_cast<std::int64_t>(result.length()) <= length) {
        const String copy = result;
        result += copy;
    }
    const String rest = result.slice(0, static_cast<int>(length) - result.length());
    result += rest;
    return Value(result);
}

Value concatenate(const Value& a, const Value& b, const Span& span)
{
    Value::checkStringLength(static_cast<std::int64_t>(a.string().length()) + b.string().length(), span);
    return Value(a.string() + b.string());
}
Value repeatRight(const Value& count, const Value& text, const Span& span)
{
    return repeated(text.string(), count.integer(), span);
}
Value repeatLeft(const Value& text, const Value& count, const Span& span)
{
    return repeated(text.string(), count.integer(), span);
}
Value logicalNot(const Value& a) { return Value(!a.boolean()); }

} // namespace

BUILT_IN_BINARY_AT(AddStringString, op("+"), StringType, StringType, StringType, concatenate)
BUILT_IN_BINARY_AT(MultiplyIntegerString, op("*"), StringType, IntegerType, StringType, repeatRight)
BUILT_IN_BINARY_AT(MultiplyStringInteger, op("*"), StringType, StringType, IntegerType, repeatLeft)
BUILT_IN_UNARY(LogicalNotBoolean, op("!"), BooleanType, BooleanType, logicalNot)
