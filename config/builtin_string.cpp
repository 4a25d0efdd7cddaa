// String concatenation and repetition, and logical negation. A repetition
// count of 0 or below gives the empty string; a result longer than a string
// can be fails at once as out of memory instead of growing towards it.
#include "config/builtin_function.h"
#include "config/type_nullary.h"

#include <climits>
#include <cstdint>
#include <new>

using namespace builtin;

namespace {

Value repeated(const String& text, int count)
{
    if (count <= 0 || text.empty())
        return Value(String());
    const std::int64_t length = static_cast<std::int64_t>(text.length()) * count;
    if (length > INT_MAX)
        throw std::bad_alloc();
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

Value concatenate(const Value& a, const Value& b) { return Value(a.string() + b.string()); }
Value repeatRight(const Value& count, const Value& text) { return repeated(text.string(), count.integer()); }
Value repeatLeft(const Value& text, const Value& count) { return repeated(text.string(), count.integer()); }
Value logicalNot(const Value& a) { return Value(!a.boolean()); }

} // namespace

BUILT_IN_BINARY(AddStringString, op("+"), StringType, StringType, StringType, concatenate)
BUILT_IN_BINARY(MultiplyIntegerString, op("*"), StringType, IntegerType, StringType, repeatRight)
BUILT_IN_BINARY(MultiplyStringInteger, op("*"), StringType, StringType, IntegerType, repeatLeft)
BUILT_IN_UNARY(LogicalNotBoolean, op("!"), BooleanType, BooleanType, logicalNot)
