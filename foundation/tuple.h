#pragma once
// A plain pair of values (the two results of a resampling kernel).
template <class A, class B> struct Tuple
{
    A first{};
    B second{};

    friend bool operator==(const Tuple&, const Tuple&) = default;
};
