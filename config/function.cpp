/*
 * Supplies the default type and signature text of a function and ranks two overloads by comparing
 * their parameters position by position and merging the outcomes as bit flags.
 */
#include "config/function.h"

#include "config/tyco_template.h"
#include "config/type.h"
#include "config/type_concrete.h"
#include "config/type_nullary.h"

Tyco Funco::Body::type() const { return FuncoType(); }

// Asks the virtual type(), so a Function shows its full signature without overriding this.
String Funco::Body::signatureText() const { return type().toString(); }

namespace {

bool isIntegerOrRational(const Tyco& tyco) { return tyco == IntegerType() || tyco == RationalType(); }

// One parameter position: a type that does not convert to the other is the
// narrower one; Integer and Rational are narrower than any quantity.
int compareParameters(const Tyco& a, const Tyco& b)
{
    int flags = 0;
    if (Type::of(a).valid() && Type::of(b).valid()) {
        // If Integer converts to Rational but not back, a = Integer and b = Rational give 1: a is
        // narrower.
        if (!b.convertibleFrom(a))
            flags |= 2;
        if (!a.convertibleFrom(b))
            flags |= 1;
        return flags;
    }
    if (b == ConcreteTyco() && isIntegerOrRational(a))
        flags |= 1;
    if (a == ConcreteTyco() && isIntegerOrRational(b))
        flags |= 2;
    return flags;
}

} // namespace

int Funco::Body::compareSpecificity(const Funco& other) const
{
    const List<Tyco> mine = parameterTypes();
    const List<Tyco> theirs = other.parameterTypes();
    if (mine.count() != theirs.count()) {
        failedAssertion("specificity of functions with different numbers of parameters");
        return 0;
    }
    int flags = 0;
    auto b = theirs.begin();
    for (const Tyco& a : mine) {
        // Flags accumulate: narrower in one position and wider in another gives 1 | 2 = 3,
        // incomparable.
        flags |= compareParameters(a, *b);
        ++b;
    }
    return flags;
}

OverloadSet OverloadSet::of(const Handle& payload) { return OverloadSet(payload.as<Body>()); }
