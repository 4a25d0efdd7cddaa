/*
 * Fills a type table and a function table supplied by the caller; nothing is kept here. The entry
 * point registers the types first, then passes the functions of one ordered list on one at a time,
 * so overloads sharing a name collect in a single list. Call resolution later looks that list up
 * by the callee's identifier, scope by scope.
 */
#include "config/environment.h"

#include "config/builtin_functions.h"
#include "config/type_nullary.h"

// The key is the type's own text, so a type is found under exactly the name it prints. Registering
// it again only overwrites the entry.
void registerType(TypeTable& types, const Tyco& type) { types.obtain(TycoIdentifier(type.toString())) = type; }

void registerFunction(FunctionTable& functions, const Funco& function)
{
    // An equal function already in the list is not looked for, so registering one twice leaves two
    // candidates.
    functions.obtain(function.name()).add(function);
}

List<Funco> builtInFunctions()
{
    // Logical and, logical or and the conditional operator have no entry, because their nodes
    // evaluate operands on demand while a call reads all its arguments first.
    const Funco all[] = {
        AddIntegerInteger(),
        SubtractIntegerInteger(),
        MultiplyIntegerInteger(),
        AddStringString(),
        MultiplyIntegerString(),
        MultiplyStringInteger(),
        AddRationalRational(),
        AddRationalInteger(),
        AddIntegerRational(),
        SubtractRationalRational(),
        SubtractRationalInteger(),
        SubtractIntegerRational(),
        MultiplyRationalRational(),
        MultiplyRationalInteger(),
        MultiplyIntegerRational(),
        DivideRationalRational(),
        DivideRationalInteger(),
        DivideIntegerRational(),
        DivideIntegerInteger(),
        AddConcreteConcrete(),
        SubtractConcreteConcrete(),
        MultiplyConcreteConcrete(),
        MultiplyConcreteRational(),
        MultiplyRationalConcrete(),
        DivideConcreteConcrete(),
        DivideConcreteRational(),
        DivideRationalConcrete(),
        ShiftLeftIntegerInteger(),
        ShiftRightIntegerInteger(),
        ShiftLeftRationalInteger(),
        ShiftRightRationalInteger(),
        ShiftLeftConcreteInteger(),
        ShiftRightConcreteInteger(),
        PowerIntegerInteger(),
        PowerRationalInteger(),
        NegativeRational(),
        FloorRational(),
        IndexArray(),
        LogicalNotBoolean(),
        LessThanIntegerInteger(),
        GreaterThanIntegerInteger(),
        LessThanOrEqualToIntegerInteger(),
        GreaterThanOrEqualToIntegerInteger(),
        NegativeInteger(),
        AddDoubleDouble(),
        AddDoubleRational(),
        AddRationalDouble(),
        SubtractDoubleDouble(),
        SubtractDoubleRational(),
        SubtractRationalDouble(),
        MultiplyDoubleDouble(),
        MultiplyDoubleRational(),
        MultiplyRationalDouble(),
        DivideDoubleDouble(),
        DivideDoubleRational(),
        DivideRationalDouble(),
        PowerDoubleDouble(),
        PowerDoubleRational(),
        PowerRationalDouble(),
        ShiftLeftDoubleInteger(),
        ShiftRightDoubleInteger(),
        NegativeDouble(),
    };
    List<Funco> list;
    // Walking forward carries the array's order over into the list.
    for (const Funco& function : all)
        list.add(function);
    return list;
}

void registerBuiltInEnvironment(TypeTable& types, FunctionTable& functions)
{
    registerType(types, IntegerType());
    registerType(types, BooleanType());
    for (const Funco& function : builtInFunctions())
        registerFunction(functions, function);
}
