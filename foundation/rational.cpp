#include "foundation/rational.h"

#include "foundation/exception.h"

#include <climits>
#include <cstdint>

namespace rational_detail {

namespace {

std::uint32_t bits(int a) { return static_cast<std::uint32_t>(a); }
// Conversion of an out-of-range unsigned value to int is modular since C++20.
int fromBits(std::uint32_t a) { return static_cast<int>(a); }

} // namespace

int wrapAdd(int a, int b) { return fromBits(bits(a) + bits(b)); }
int wrapSubtract(int a, int b) { return fromBits(bits(a) - bits(b)); }
int wrapMultiply(int a, int b) { return fromBits(bits(a) * bits(b)); }
int wrapNegate(int a) { return fromBits(0u - bits(a)); }

int wrapDivide(int a, int b)
{
    if (b == -1)
        return wrapNegate(a);
    return a / b;
}

int wrapRemainder(int a, int b)
{
    if (b == -1)
        return 0;
    return a % b;
}

int gcd(int a, int b)
{
    while (b != 0) {
        const int r = wrapRemainder(a, b);
        a = b;
        b = r;
    }
    return a;
}

} // namespace rational_detail

using namespace rational_detail;

template <class T>
RationalTemplate<T>::RationalTemplate(T numerator, T denominator, Reduced)
    : _numerator(numerator), _denominator(denominator)
{}

template <class T> RationalTemplate<T>::RationalTemplate(T numerator, T denominator) : _numerator(0), _denominator(1)
{
    if (denominator == 0)
        throw ZeroDivideException();
    if (numerator == 0)
        return;
    const int g = gcd(numerator, denominator);
    _numerator = wrapDivide(numerator, g);
    _denominator = wrapDivide(denominator, g);
    if (_denominator < 0) {
        _numerator = wrapNegate(_numerator);
        _denominator = wrapNegate(_denominator);
    }
}

// The cancelled result of an operation. Its denominator can come out negative
// when a greatest common divisor taken on signed values is negative; the sign
// is moved to the numerator. A denominator that wrapped around to zero has no
// value at all.
template <class T> RationalTemplate<T> RationalTemplate<T>::finish(T numerator, T denominator)
{
    if (denominator == 0)
        throw Exception("Rational arithmetic overflow");
    if (numerator == 0)
        return RationalTemplate();
    if (denominator < 0)
        return RationalTemplate(wrapNegate(numerator), wrapNegate(denominator), Reduced());
    return RationalTemplate(numerator, denominator, Reduced());
}

template <class T> RationalTemplate<T> RationalTemplate<T>::operator+(const RationalTemplate& other) const
{
    const T a = _numerator, b = _denominator, e = other._numerator, d = other._denominator;
    const int g = gcd(b, d);
    const int t = wrapAdd(wrapMultiply(a, wrapDivide(d, g)), wrapMultiply(e, wrapDivide(b, g)));
    const int g2 = gcd(t, g);
    return finish(wrapDivide(t, g2), wrapMultiply(wrapDivide(b, g), wrapDivide(d, g2)));
}

template <class T> RationalTemplate<T> RationalTemplate<T>::operator-(const RationalTemplate& other) const
{
    return *this + RationalTemplate(wrapNegate(other._numerator), other._denominator);
}

template <class T> RationalTemplate<T> RationalTemplate<T>::operator*(const RationalTemplate& other) const
{
    const T a = _numerator, b = _denominator, e = other._numerator, d = other._denominator;
    const int g1 = gcd(a, d);
    const int g2 = gcd(e, b);
    return finish(wrapMultiply(wrapDivide(a, g1), wrapDivide(e, g2)),
                  wrapMultiply(wrapDivide(b, g2), wrapDivide(d, g1)));
}

template <class T> RationalTemplate<T> RationalTemplate<T>::operator/(const RationalTemplate& other) const
{
    const T a = _numerator, b = _denominator, e = other._numerator, d = other._denominator;
    if (e == 0)
        throw ZeroDivideException();
    if (a == 0)
        return RationalTemplate();
    const int g1 = gcd(a, e);
    const int g2 = gcd(b, d);
    return finish(wrapMultiply(wrapDivide(a, g1), wrapDivide(d, g2)),
                  wrapMultiply(wrapDivide(b, g2), wrapDivide(e, g1)));
}

template <class T> RationalTemplate<T> RationalTemplate<T>::operator-() const
{
    return RationalTemplate(wrapNegate(_numerator), _denominator, Reduced());
}

template <class T> RationalTemplate<T> RationalTemplate<T>::power(T exponent) const
{
    RationalTemplate x = *this;
    // The count is taken unsigned so that negating the most negative
    // exponent is defined.
    std::uint32_t k = static_cast<std::uint32_t>(exponent);
    if (exponent < 0) {
        x = RationalTemplate(1) / x;
        k = 0u - k;
    }
    RationalTemplate result(1);
    while (k > 0) {
        if ((k & 1) != 0)
            result = result * x;
        k >>= 1;
        // The square after the last step is never used; skipping it keeps a
        // needless overflow from failing the power.
        if (k > 0)
            x = x * x;
    }
    return result;
}

template <class T> double RationalTemplate<T>::toDouble() const
{
    return static_cast<double>(_numerator) / static_cast<double>(_denominator);
}

template class RationalTemplate<int>;
