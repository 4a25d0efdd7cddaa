#pragma once
// The structural hash of the configuration language's type objects: 32-bit
// FNV-1a over 4-byte words, first the class code of the object's dynamic
// class, then the hash of each component in order (0 for a missing one).
// A class without components hashes like any body, by its class code alone.
#include "foundation/fnv_hash.h"
#include "foundation/handle.h"

#include <initializer_list>
#include <typeinfo>

inline std::uint32_t classCodeOf(const ConstHandle::Body* body) { return typeHash(typeid(*body)); }

inline std::uint32_t typeHashOf(const ConstHandle::Body* body, std::initializer_list<std::uint32_t> components)
{
    std::uint32_t h = fnv::addWord(fnv::basis, classCodeOf(body));
    for (std::uint32_t c : components)
        h = fnv::addWord(h, c);
    return h;
}
