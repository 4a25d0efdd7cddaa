#pragma once
// A handle to one value of any type, the payload of the configuration
// language's values. Two `Any`s are equal when they hold values of the same
// type that compare equal with that type's `==` (so an `int` 1 and a
// `double` 1.0 are unequal, and a NaN is unequal to everything). The hash is
// that of the held type alone, whatever the value.
#include "foundation/handle.h"

#include <type_traits>
#include <utility>

class Any : public Handle
{
public:
    template <class T> class Body : public Handle::Body
    {
    public:
        explicit Body(T value) : _value(std::move(value)) {}
        const T& value() const { return _value; }
        T& value() { return _value; }

        bool equalTo(const Handle::Body* other) const override
        {
            const auto* o = dynamic_cast<const Body*>(other);
            return o != nullptr && static_cast<bool>(_value == o->_value);
        }

    private:
        T _value;
    };

    Any() = default; // holds nothing
    template <class T>
    requires(!std::is_base_of_v<Any, T>) explicit Any(T value) : Handle(new Body<T>(std::move(value))) {}

    template <class T> bool is() const { return as<Body<T>>() != nullptr; }
    // The held T; the caller has checked `is<T>()`.
    template <class T> const T& value() const { return to<Body<T>>()->value(); }
    template <class T> T& value() { return to<Body<T>>()->value(); }
};
