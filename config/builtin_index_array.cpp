// Array indexing: an array value and an index that the array's indexer type
// accepts. Only Integer indexes are evaluated; the index must lie in the
// range 0 to the element count.
#include "config/builtin_function.h"
#include "config/tyco_template.h"
#include "config/type_array.h"
#include "config/type_nullary.h"

using namespace builtin;

class IndexArray::Body : public BuiltInFuncoBody
{
public:
    Body() : BuiltInFuncoBody(Identifier::forOperator(String("[]")), ArrayTemplate(), Tyco()) {}

    bool acceptsArguments(const List<Tyco>& types) const override
    {
        Tyco array, index;
        if (!twoTypes(types, array, index))
            return false;
        const ArrayType arrayType = ArrayType::of(array);
        return arrayType.valid() && arrayType.indexer().convertibleFrom(index);
    }

    Value evaluate(const List<Value>& arguments, const Span& span) const override
    {
        const Value& index = second(arguments);
        if (index.type() != IntegerType())
            span.throwError("Evaluating arrays with a non-integer indexer has not been implemented.");
        const List<Value> elements = first(arguments).elements();
        const int n = index.integer();
        const int count = elements.count();
        if (n < 0 || n >= count) {
            span.throwError("Array access out of bounds: " + String(decimal(n)) + " is not in the range 0 to "
                            + decimal(count) + ".");
        }
        auto element = elements.begin();
        for (int i = 0; i < n; ++i)
            ++element;
        return *element;
    }
};

IndexArray::IndexArray() : Funco(builtInSingleton<Body>()) {}
