/*
 * Gives three-component values their arithmetic: the compound operators change the left operand in
 * place, and the binary ones reuse them on a copy of it.
 */
#pragma once
// Three components x, y, z: a pixel's three bytes or a colour triple.
// Arithmetic is component by component; a scalar scales every component.
template <class T> struct Vector3
{
    T x{};
    T y{};
    T z{};

    Vector3() = default;
    Vector3(T _x, T _y, T _z) : x(_x), y(_y), z(_z) {}

    Vector3& operator+=(const Vector3& o)
    {
        x += o.x;
        y += o.y;
        z += o.z;
        return *this;
    }
    Vector3& operator-=(const Vector3& o)
    {
        x -= o.x;
        y -= o.y;
        z -= o.z;
        return *this;
    }
    Vector3& operator*=(T s)
    {
        x *= s;
        y *= s;
        z *= s;
        return *this;
    }
    Vector3& operator/=(T s)
    {
        x /= s;
        y /= s;
        z /= s;
        return *this;
    }

    // Taking a by value makes the copy that the compound operator changes and returns. The scalar
    // parameter is plainly T, not deduced, so an int 2 can scale a vector of double.
    friend Vector3 operator+(Vector3 a, const Vector3& b) { return a += b; }
    friend Vector3 operator-(Vector3 a, const Vector3& b) { return a -= b; }
    friend Vector3 operator-(const Vector3& a) { return Vector3(-a.x, -a.y, -a.z); }
    friend Vector3 operator*(Vector3 a, T s) { return a *= s; }
    friend Vector3 operator*(T s, Vector3 a) { return a *= s; }
    friend Vector3 operator/(Vector3 a, T s) { return a /= s; }
    friend bool operator==(const Vector3&, const Vector3&) = default;
};

// T is deduced from both arguments, so they must share one component type.
template <class T> T dot(const Vector3<T>& a, const Vector3<T>& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
