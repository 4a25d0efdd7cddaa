#pragma once
// ArrayType: the type of arrays, made by the Array template from an element
// type and an indexer type and printed Element[Indexer] (String[Integer]).
// An array value holds a List of its element values in index order.
//
// In raw storage the number of elements comes from the indexer: only a
// bounded indexer (LessThanType, carrying a bound N) gives a count, and the
// elements then lie one after another at the element type's raw size.
#include "config/type.h"

class ArrayType : public Type
{
public:
    class Body;
    ArrayType() = default;
    // The memoised array type of the Array template is
    // ArrayTemplate().instantiate(element) then .instantiate(indexer); this
    // makes a new one.
    ArrayType(const Type& element, const Type& indexer);
    static ArrayType of(const Tyco& tyco);

    Type element() const;
    Type indexer() const;

private:
    explicit ArrayType(Body* body);
};

// A bounded integer type: the integers 0 to N - 1. As an array indexer it
// fixes the number of elements that the array holds in raw storage.
class LessThanType : public Type
{
public:
    class Body;
    explicit LessThanType(int bound);
    static LessThanType of(const Tyco& tyco);

    int bound() const;

private:
    LessThanType(Body* body);
};
