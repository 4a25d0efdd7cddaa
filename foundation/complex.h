#pragma once
// A complex number as two parts, real then imaginary, laid out like the
// two-element arrays of the FFT library so that buffers of Complex<float>
// can be handed to it directly.
template <class T> struct Complex
{
    T real{};
    T imag{};

    Complex() = default;
    Complex(T r, T i = T()) : real(r), imag(i) {}

    Complex& operator+=(const Complex& o)
    {
        real += o.real;
        imag += o.imag;
        return *this;
    }
    Complex& operator-=(const Complex& o)
    {
        real -= o.real;
        imag -= o.imag;
        return *this;
    }
    Complex& operator*=(const Complex& o) { return *this = *this * o; }
    Complex& operator*=(T s)
    {
        real *= s;
        imag *= s;
        return *this;
    }

    friend Complex operator+(Complex a, const Complex& b) { return a += b; }
    friend Complex operator-(Complex a, const Complex& b) { return a -= b; }
    friend Complex operator-(const Complex& a) { return Complex(-a.real, -a.imag); }
    friend Complex operator*(const Complex& a, const Complex& b)
    {
        return Complex(a.real * b.real - a.imag * b.imag, a.real * b.imag + a.imag * b.real);
    }
    friend Complex operator*(Complex a, T s) { return a *= s; }
    friend Complex operator*(T s, Complex a) { return a *= s; }
    friend bool operator==(const Complex&, const Complex&) = default;

    Complex conjugate() const { return Complex(real, -imag); }
    T modulusSquared() const { return real * real + imag * imag; }
};
