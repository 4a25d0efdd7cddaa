/*
 * Chooses which function a call runs and then runs it. An evaluation-time call enters through
 * callOverloadSet, which reduces the arguments to their types, lets resolveOverload pick one
 * candidate by those types alone, and passes the original values to callFunction. Argument
 * conversion happens only in that last step, after the choice is final. No state is kept between
 * calls, and each failure is reported by throwing at a source span.
 */
#include "config/function_overload.h"

#include "config/type.h"

#include <vector>

namespace {

String typesText(const List<Tyco>& types)
{
    String text;
    bool first = true;
    for (const Tyco& type : types) {
        if (!first)
            text += ", ";
        first = false;
        // A type that is not valid adds no text but keeps its separator, so an invalid type
        // between two others shows as ", , " in the message.
        if (type.valid())
            text += type.toString();
    }
    return text;
}

// The candidate joins the best list unless one already there is strictly
// more specific; it removes those it is strictly more specific than.
void consider(std::vector<Funco>& best, const Funco& candidate)
{
    std::vector<Funco> kept;
    for (const Funco& member : best) {
        const int order = candidate.compareSpecificity(member);
        // Returning here drops the partly built kept list and leaves best exactly as it was.
        if (order == 2)
            return;
        // Members that are equally specific or incomparable stay, in their old order, which is
        // what lets front() later mean the earliest registered.
        if (order != 1)
            kept.push_back(member);
    }
    kept.push_back(candidate);
    best = std::move(kept);
}

} // namespace

Funco resolveOverload(const Identifier& callee, const List<List<Funco>>& candidateLists,
                      const List<Tyco>& argumentTypes, const Span& span)
{
    std::vector<Funco> best;
    for (const List<Funco>& candidates : candidateLists) {
        for (const Funco& candidate : candidates) {
            if (candidate.acceptsArguments(argumentTypes))
                consider(best, candidate);
        }
    }
    // Ambiguity can only be judged once all candidates are in, since a later one may displace both
    // rivals. For best holding f then g, the first clash has p = f and q = g, so the text names g
    // first.
    for (const Funco& p : best) {
        for (const Funco& q : best) {
            if (p.compareSpecificity(q) == 3) {
                span.throwError("Ambiguous function call of " + abbreviated(callee.toString()) + " with argument types "
                                + abbreviated(typesText(argumentTypes)) + ". Could be " + abbreviated(q.signatureText())
                                + " or " + abbreviated(p.signatureText()) + ".");
            }
        }
    }
    // An empty best passes the loops above untouched and must stop here, because front() on an
    // empty vector is undefined.
    if (best.empty()) {
        span.throwError("No matches for function " + abbreviated(callee.toString()) + " with argument types "
                        + abbreviated(typesText(argumentTypes)) + ".");
    }
    return best.front();
}

Value callFunction(const Funco& function, const List<Value>& arguments, const Span& span)
{
    const Function typed = Function::of(function);
    if (!typed.valid())
        return function.evaluate(arguments, span);
    const List<Tyco> parameters = typed.parameterTypes();
    List<Value> converted;
    auto parameter = parameters.begin();
    for (const Value& argument : arguments) {
        // The end test comes first so that a surplus argument never dereferences the end iterator.
        // The error points at the argument, not at the whole call.
        if (parameter == parameters.end() || !Type::of(*parameter).valid())
            argument.span().throwError("Function parameter's type constructor is not a type.");
        converted.add(argument.convertedTo(*parameter));
        ++parameter;
    }
    return function.evaluate(converted, span);
}

Value callOverloadSet(const OverloadSet& set, const List<Value>& arguments, const Span& span)
{
    List<List<Funco>> lists;
    // A function value carries a single candidate list, wrapped here to fit the list of lists that
    // resolution walks.
    lists.add(set.candidates());
    const Funco chosen = resolveOverload(set.name(), lists, typesOf(arguments), span);
    return callFunction(chosen, arguments, span);
}

List<Tyco> typesOf(const List<Value>& values)
{
    List<Tyco> types;
    for (const Value& value : values)
        types.add(value.type());
    return types;
}
