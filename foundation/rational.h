#pragma once
// Exact fractions of two 32-bit integers, the numbers of the configuration
// language (and the frame rate 60000/1001). Every operation leaves the value
// in lowest terms with a positive denominator, and zero as 0/1.
//
// Overflow is not diagnosed: products and sums wrap in 32 bits, which the
// cross-cancellation of each operation makes as rare as the result allows.
// All wrapping goes through unsigned arithmetic, so no operation is undefined
// behaviour whatever the operands. A result whose denominator wraps to zero
// cannot be represented and raises an exception instead of breaking the
// invariant.

namespace rational_detail {

// 32-bit two's-complement arithmetic with wrap-around.
int wrapAdd(int a, int b);
int wrapSubtract(int a, int b);
int wrapMultiply(int a, int b);
int wrapNegate(int a);
// Truncating quotient and remainder with the sign of the dividend; the most
// negative value divided by -1 wraps to itself. The divisor is not zero.
int wrapDivide(int a, int b);
int wrapRemainder(int a, int b);
// Euclid on the signed values: the result can be negative.
int gcd(int a, int b);

} // namespace rational_detail

template <class T> class RationalTemplate
{
public:
    RationalTemplate() : _numerator(0), _denominator(1) {}
    // An integer n as n/1.
    RationalTemplate(T n) : _numerator(n), _denominator(1) {}
    // Normalising constructor; a zero denominator raises ZeroDivideException.
    RationalTemplate(T numerator, T denominator);

    T numerator() const { return _numerator; }
    T denominator() const { return _denominator; }
    bool isInteger() const { return _denominator == 1; }
    bool isZero() const { return _numerator == 0; }

    RationalTemplate operator+(const RationalTemplate& other) const;
    RationalTemplate operator-(const RationalTemplate& other) const;
    RationalTemplate operator*(const RationalTemplate& other) const;
    RationalTemplate operator/(const RationalTemplate& other) const;
    // The numerator negated (wrapping); the value stays in lowest terms.
    RationalTemplate operator-() const;
    RationalTemplate& operator+=(const RationalTemplate& o) { return *this = *this + o; }
    RationalTemplate& operator-=(const RationalTemplate& o) { return *this = *this - o; }
    RationalTemplate& operator*=(const RationalTemplate& o) { return *this = *this * o; }
    RationalTemplate& operator/=(const RationalTemplate& o) { return *this = *this / o; }

    // x^k by repeated squaring; a negative k takes the reciprocal first, so
    // zero to a negative power raises ZeroDivideException.
    RationalTemplate power(T exponent) const;

    // Numerator divided by denominator in double precision.
    double toDouble() const;

    bool operator==(const RationalTemplate& other) const
    {
        return _numerator == other._numerator && _denominator == other._denominator;
    }
    bool operator!=(const RationalTemplate& other) const { return !(*this == other); }

private:
    struct Reduced
    {};
    // Takes numerator and denominator as they are; used for results already
    // in lowest terms once the sign of the denominator is fixed.
    RationalTemplate(T numerator, T denominator, Reduced);
    static RationalTemplate finish(T numerator, T denominator);

    T _numerator;
    T _denominator;
};

extern template class RationalTemplate<int>;

using Rational = RationalTemplate<int>;
