#pragma once
// Arrays whose elements trail their body in one allocation.
//
// `Array<T>::Body<B>` is a body of class B followed by an element count and
// that many elements of T, all in one allocation. `Array<T>` is the handle of
// the plain fixed-size array (B = Handle::Body). Other classes get a trailing
// array without a second allocation by using their own B: the growable array
// (`AppendableArray<T>`, B = `Array<T>::AppendableBaseBody`, which adds the
// used `size`), the hash tables and the dimension vectors of quantities.
//
// Elements are value-initialised when the body is made (zero for numbers and
// bytes, null for handles); the count rises element by element, so a
// constructor failing part way destroys exactly the elements already made.
// Indexing is unchecked: callers keep indexes below the count.
//
// Growable bodies are sized by the allocation rule: for n elements take the
// smallest power of two P >= A(n) + 8, where A(k) is the size of a body with
// k slots, and make every slot k with A(k) <= P - 8 (the allocation plus the
// allocator's 8 bytes of overhead is then a power of two, so sustained
// appends double the capacity).
#include "foundation/handle.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

namespace allocation {

// The largest slot count k with header + k * element <= P - 8, P the smallest
// power of two >= header + n * element + 8. Fails with std::bad_alloc when no
// such body can exist.
inline int capacityFor(std::size_t header, std::size_t element, int n)
{
    if (n < 0)
        throw std::bad_alloc();
    const std::size_t limit = (SIZE_MAX / 4 - header - 8) / element;
    if (static_cast<std::size_t>(n) > limit)
        throw std::bad_alloc();
    const std::size_t power = std::bit_ceil(header + static_cast<std::size_t>(n) * element + 8);
    const std::size_t slots = (power - 8 - header) / element;
    return static_cast<int>(std::min<std::size_t>(slots, INT32_MAX));
}

} // namespace allocation

template <class T> class Array : public Handle
{
public:
    // The growable array's part of a body: the number of slots in use.
    // Slots beyond `size` hold default elements.
    class AppendableBaseBody : public Handle::Body
    {
    public:
        int size() const { return _size; }
        void setSize(int size) { _size = size; }

    private:
        std::int32_t _size = 0;
    };

    // A body of class B with `count()` trailing elements of T.
    template <class B> class Body final : public B
    {
        static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);

    public:
        // A new body with `count` value-initialised elements; the arguments
        // go to B's constructor.
        template <class... A> static Body* create(int count, A&&... args)
        {
            if (count < 0)
                throw std::bad_alloc();
            void* memory = ::operator new(bytesFor(count));
            Body* body;
            try {
                body = ::new (memory) Body(std::forward<A>(args)...);
            } catch (...) {
                ::operator delete(memory);
                throw;
            }
            try {
                body->constructElements(count);
            } catch (...) {
                body->destroy();
                throw;
            }
            return body;
        }

        // Bytes before the first element, and the size of a body with k slots.
        static constexpr std::size_t headerSize() { return (sizeof(Body) + alignof(T) - 1) / alignof(T) * alignof(T); }
        static constexpr std::size_t bytesFor(int k) { return headerSize() + static_cast<std::size_t>(k) * sizeof(T); }
        // Slot count for at least n elements by the allocation rule.
        static int capacityFor(int n) { return allocation::capacityFor(headerSize(), sizeof(T), n); }

        int count() const { return _count; }
        T* elements() { return reinterpret_cast<T*>(reinterpret_cast<unsigned char*>(this) + headerSize()); }
        const T* elements() const
        {
            return reinterpret_cast<const T*>(reinterpret_cast<const unsigned char*>(this) + headerSize());
        }

        void destroy() override
        {
            this->prepareDestroy();
            // As construction, bytes and numbers skip the walk: a buffer of
            // millions of them has nothing to destroy.
            if constexpr (std::is_trivially_destructible_v<T>) {
                _count = 0;
            } else {
                T* e = elements();
                while (_count > 0) {
                    --_count;
                    e[_count].~T();
                }
            }
            void* memory = this;
            this->~Body();
            ::operator delete(memory);
        }

    private:
        template <class... A> explicit Body(A&&... args) : B(std::forward<A>(args)...) {}

        void constructElements(int count)
        {
            T* e = elements();
            if constexpr (std::is_trivially_default_constructible_v<T>) {
                std::memset(static_cast<void*>(e), 0, static_cast<std::size_t>(count) * sizeof(T));
                _count = count;
            } else {
                for (; _count < count; ++_count)
                    ::new (static_cast<void*>(e + _count)) T();
            }
        }

        std::int32_t _count = 0;
    };

    using PlainBody = Body<Handle::Body>;

    Array() = default; // null: no elements
    explicit Array(int count) : Handle(PlainBody::create(count)) {}

    int count() const { return valid() ? body()->count() : 0; }
    T& operator[](int i) const { return body()->elements()[i]; }
    T* data() const { return valid() ? body()->elements() : nullptr; }
    T* begin() const { return data(); }
    T* end() const { return data() + count(); }

    // At least n elements: unchanged when it has them, otherwise a new
    // array of exactly n default elements (the old contents are dropped).
    void ensure(int n)
    {
        if (count() < n)
            *this = Array(n);
    }

private:
    PlainBody* body() const { return Handle::to<PlainBody>(); }
};

// The growable array: `size` elements in use out of `capacity` slots.
// Appending in place changes the shared body, so every handle on it sees the
// new elements (there is no copy-on-write); appending beyond the capacity
// moves this handle to a new, larger body.
template <class T> class AppendableArray : public Handle
{
public:
    using Body = typename Array<T>::template Body<typename Array<T>::AppendableBaseBody>;

    AppendableArray() = default;
    // An empty array with room for n elements.
    explicit AppendableArray(int n) { reserve(n); }

    int size() const { return valid() ? body()->size() : 0; }
    int capacity() const { return valid() ? body()->count() : 0; }
    T& operator[](int i) const { return body()->elements()[i]; }
    T* data() const { return valid() ? body()->elements() : nullptr; }
    T* begin() const { return data(); }
    T* end() const { return data() + size(); }

    // Appends k default elements (zero bytes for byte arrays).
    void expand(int k)
    {
        const int n = grownSize(k);
        if (n > capacity())
            moveTo(n);
        body()->setSize(n);
    }

    void append(const T& element)
    {
        const int n = grownSize(1);
        if (n > capacity()) {
            const T copy = element; // the element may live in this body
            moveTo(n);
            body()->elements()[n - 1] = copy;
        } else {
            body()->elements()[n - 1] = element;
        }
        body()->setSize(n);
    }

    // Room for n elements in this handle's body.
    void reserve(int n)
    {
        if (n > capacity())
            moveTo(n);
    }

    Body* body() const { return Handle::to<Body>(); }

private:
    int grownSize(int k) const
    {
        const int s = size();
        if (k < 0 || k > INT32_MAX - s)
            throw std::bad_alloc();
        return s + k;
    }

    // Makes a body by the allocation rule for n elements holding a copy of
    // the used elements, and points this handle at it.
    void moveTo(int n)
    {
        const int s = size();
        AppendableArray grown;
        static_cast<Handle&>(grown) = Handle(Body::create(Body::capacityFor(n)));
        std::copy(data(), data() + s, grown.data());
        grown.body()->setSize(s);
        *this = std::move(grown);
    }
};
