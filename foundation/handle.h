#pragma once
// Reference-counted bodies and the one-pointer handles that share them.
//
// Every shared object of the system is a body: a heap object with a virtual
// table and an intrusive, non-atomic reference count (the programs are
// single-threaded). Only handles point at bodies; copying a handle adds a
// reference, dropping it removes one, and the last release calls the body's
// `destroy`. A handle made from a body pointer retains it, so a new body lives
// at count 1 in the handle it was created for:
//
//     class Thing : public Handle {
//     public:
//         class Body : public Handle::Body { ... };
//         Thing() = default;                          // null
//         explicit Thing(int v) : Handle(new Body(v)) {}
//         const Body* body() const { return as<Body>(); }
//     };
//
// Handle equality: both null, or the same body, or the left body's
// `equals(right body)`. The hash of a null handle is 0, otherwise the body's
// `hash`, which by default is the FNV-1a hash of the dynamic type's hash.
//
// Many classes are spelt XT<void> and used through `using X = XT<void>;`
// (ExceptionT, FileSystemObjectT, the configuration language's TypeT, TycoT,
// ValueT, ExpressionT and the rest). The template parameter carries nothing;
// what the pattern gives is a declaration that any header can repeat in
// one line, `template<class T> class TypeT; using Type = TypeT<void>;`,
// before the class is complete. The configuration language's classes refer
// to each other in cycles (a type makes values, a value has a type, an
// expression has both, a template makes types), so each header declares
// the others this way and includes only what it needs complete. Most of
// them are written as the full specialisation `template<> class XT<void>`,
// an ordinary class whose members compile once in its .cpp; a few (StreamT,
// the colour space bodies) keep the code in the primary template, which
// compiles only where it is used, after the classes it uses are complete.
// A new class that joins no such cycle is a plain class.
#include "foundation/fnv_hash.h"

#include <cstdint>
#include <typeinfo>
#include <utility>

// A base whose copies are impossible: bodies are shared, never copied.
class Uncopyable
{
protected:
    Uncopyable() = default;
    ~Uncopyable() = default;

public:
    Uncopyable(const Uncopyable&) = delete;
    Uncopyable& operator=(const Uncopyable&) = delete;
};

// A 32-bit hash of a run-time type (the value every body's hash starts from).
inline std::uint32_t typeHash(const std::type_info& type)
{
    const auto h = static_cast<std::uint64_t>(type.hash_code());
    return static_cast<std::uint32_t>(h) ^ static_cast<std::uint32_t>(h >> 32);
}

class ConstHandle
{
public:
    // The base of all bodies. Its holders treat it as immutable; only the
    // reference count changes through a const body.
    class Body : public Uncopyable
    {
    public:
        Body() = default;
        virtual ~Body() = default;

        // Fixes the number of live trailing elements before they are
        // destroyed (bodies with a trailing array); nothing by default.
        virtual void prepareDestroy() {}

        // Called when the count reaches zero: destructor and free.
        virtual void destroy() { delete this; }

        // FNV-1a of the dynamic type's hash.
        virtual std::uint32_t hash() const { return fnv::addWord(fnv::basis, typeHash(typeid(*this))); }

        // Value equality with another body; none by default.
        virtual bool equals(const Body* /*other*/) const { return false; }

        int referenceCount() const { return _count; }

        // Reference management for code that holds raw body pointers (the
        // string storage). Prefer handles.
        void retain() const { ++_count; }
        void release() const
        {
            if (--_count == 0)
                destroyLast(const_cast<Body*>(this));
        }

    private:
        // Out of line, so that the compiler does not see a release that
        // might destroy next to uses of a body still referenced elsewhere.
        [[gnu::noinline]] static void destroyLast(Body* body) { body->destroy(); }

        mutable std::int32_t _count = 0;
    };

    ConstHandle() = default;
    ConstHandle(const Body* body) : _body(body) { retain(); }
    ConstHandle(const ConstHandle& other) : _body(other._body) { retain(); }
    ConstHandle(ConstHandle&& other) noexcept : _body(std::exchange(other._body, nullptr)) {}
    ~ConstHandle() { releaseBody(); }

    ConstHandle& operator=(const ConstHandle& other)
    {
        if (_body != other._body) {
            const Body* old = _body;
            _body = other._body;
            retain();
            if (old != nullptr)
                old->release();
        }
        return *this;
    }
    ConstHandle& operator=(ConstHandle&& other) noexcept
    {
        if (this != &other) {
            const Body* old = std::exchange(_body, std::exchange(other._body, nullptr));
            if (old != nullptr)
                old->release();
        }
        return *this;
    }

    bool valid() const { return _body != nullptr; }
    explicit operator bool() const { return _body != nullptr; }

    const Body* body() const { return _body; }
    // The body as class B (no check), and as B when it is one (else null).
    template <class B> const B* to() const { return static_cast<const B*>(_body); }
    template <class B> const B* as() const { return dynamic_cast<const B*>(_body); }
    template <class B> bool is() const { return dynamic_cast<const B*>(_body) != nullptr; }

    std::uint32_t hash() const { return _body == nullptr ? 0 : _body->hash(); }

    friend bool operator==(const ConstHandle& a, const ConstHandle& b)
    {
        if (a._body == b._body)
            return true;
        if (a._body == nullptr || b._body == nullptr)
            return false;
        return a._body->equals(b._body);
    }

protected:
    void retain() const
    {
        if (_body != nullptr)
            _body->retain();
    }
    void releaseBody()
    {
        if (_body != nullptr)
            std::exchange(_body, nullptr)->release();
    }

private:
    const Body* _body = nullptr;
};

// A handle to a mutable body (arrays, lists, tables, values, the
// configuration language's types and functions).
class Handle : public ConstHandle
{
public:
    class Body : public ConstHandle::Body
    {
    public:
        // Value equality is decided by `equalTo`, which value classes
        // override after testing that the other body is of their own class.
        bool equals(const ConstHandle::Body* other) const final
        {
            const auto* o = dynamic_cast<const Body*>(other);
            return o != nullptr && equalTo(o);
        }
        virtual bool equalTo(const Body* /*other*/) const { return false; }
    };

    Handle() = default;
    Handle(Body* body) : ConstHandle(body) {}

    Body* body() const { return const_cast<Body*>(static_cast<const Body*>(ConstHandle::body())); }
    template <class B> B* to() const { return static_cast<B*>(body()); }
    template <class B> B* as() const { return dynamic_cast<B*>(body()); }
};

// The process-wide singleton of a parameterless class T whose handle class
// is Base: `T()` (or `T::instance()`) gives a handle to the one body of class
// T::Body (T's own nested class, or NamedNullary's Body when T declares
// none). The body is made on first use (thread-safe static initialisation),
// held by a static handle and released by the exit-time destructor list.
// Base must be constructible from a pointer to its Body.
template <class Base, class T> class NamedNullary : public Base
{
public:
    class Body : public Base::Body
    {};

    NamedNullary() : Base(single()) {}
    static T instance() { return T(); }

private:
    static const Base& single()
    {
        static const Base body(new typename T::Body());
        return body;
    }
};
