#pragma once
// Small helpers shared by the tests: the message of the Exception an action
// throws, and strings made of raw bytes.

#include "foundation/exception.h"
#include "foundation/string.h"

#include <initializer_list>
#include <string>
#include <vector>

template <class F> std::string messageOf(F action)
{
    try {
        action();
    } catch (const Exception& e) {
        return e.message().toStdString();
    }
    return "no failure";
}

inline String bytes(std::initializer_list<int> list)
{
    std::vector<unsigned char> v;
    for (int b : list)
        v.push_back(static_cast<unsigned char>(b));
    return String(v.data(), static_cast<int>(v.size()));
}
