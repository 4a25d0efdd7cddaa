#pragma once
// A hash table key with value equality on a name, the way identifier nodes
// behave: its hash is the name's own, or a chosen one so that a test
// decides where keys land.
#include "foundation/handle.h"
#include "foundation/string.h"

#include <cstdint>
#include <utility>

class NameKey : public Handle
{
public:
    class Body : public Handle::Body
    {
    public:
        Body(String name, std::uint32_t h) : name(std::move(name)), h(h) {}
        std::uint32_t hash() const override { return h; }
        bool equalTo(const Handle::Body* other) const override
        {
            const auto* o = dynamic_cast<const Body*>(other);
            return o != nullptr && o->name == name;
        }
        String name;
        std::uint32_t h;
    };
    NameKey() = default;
    explicit NameKey(const String& name) : NameKey(name, name.hash()) {}
    NameKey(const String& name, std::uint32_t h) : Handle(new Body(name, h)) {}
};
