#pragma once
// The parameterless types of the configuration language, each a process-wide
// singleton: Integer (32-bit two's complement), Boolean, Rational (exact
// fractions), Double, String, Void (the type of "()") and the function-value
// type "@FunctionConstructor" (values that hold an overload set, and the
// type of built-ins that match their own arguments). Constructing the
// handle class gives a handle to the one body.
//
// Conversions among them never narrow: Integer converts to Rational and
// Double, Rational to Double; nothing converts back.
#include "config/type.h"

template <class T> class IntegerTypeT;
template <class T> class BooleanTypeT;
template <class T> class RationalTypeT;
template <class T> class StringTypeT;
template <class T> class VoidTypeT;
template <class T> class FuncoTypeT;

template <> class IntegerTypeT<void> : public Type
{
public:
    class Body;
    IntegerTypeT();
};
using IntegerType = IntegerTypeT<void>;

template <> class BooleanTypeT<void> : public Type
{
public:
    class Body;
    BooleanTypeT();
};
using BooleanType = BooleanTypeT<void>;

template <> class RationalTypeT<void> : public Type
{
public:
    class Body;
    RationalTypeT();
};
using RationalType = RationalTypeT<void>;

class DoubleType : public Type
{
public:
    class Body;
    DoubleType();
};

template <> class StringTypeT<void> : public Type
{
public:
    class Body;
    StringTypeT();
};
using StringType = StringTypeT<void>;

template <> class VoidTypeT<void> : public Type
{
public:
    class Body;
    VoidTypeT();
};
using VoidType = VoidTypeT<void>;

template <> class FuncoTypeT<void> : public Type
{
public:
    class Body;
    FuncoTypeT();
};
using FuncoType = FuncoTypeT<void>;

// The text of a String value as it is written in the language: in double
// quotes, with a backslash before each backslash and double quote.
String quotedString(const String& text);
