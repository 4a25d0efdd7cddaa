#pragma once
// A value as the configuration tests write it: Integer and Rational exactly,
// Double with %g, Boolean as true/false, String as its bytes, anything else
// as its type in angle brackets.
#include "config/type_nullary.h"
#include "config/value.h"
#include "foundation/rational.h"

#include <cstdio>
#include <string>
#include <string_view>

inline std::string valueText(const Value& value)
{
    if (!value.valid())
        return "<empty>";
    if (value.type() == IntegerType())
        return std::to_string(value.integer());
    if (value.type() == RationalType())
        return std::to_string(value.rational().numerator()) + "/" + std::to_string(value.rational().denominator());
    if (value.type() == DoubleType()) {
        char text[40];
        std::snprintf(text, sizeof text, "%g", value.toDouble());
        return text;
    }
    if (value.type() == BooleanType())
        return value.boolean() ? "true" : "false";
    if (value.type() == StringType())
        return std::string(value.string().view());
    // Appended in order rather than "<" + name: prepending to a temporary
    // string makes GCC warn of an overlapping copy that cannot happen.
    std::string text = "<";
    text += value.type().toString().view();
    text += ">";
    return text;
}
