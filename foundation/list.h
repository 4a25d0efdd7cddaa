#pragma once
// A singly linked list behind a handle. The first node lives inside the body,
// further nodes are separate allocations; `add` appends at the end in
// constant time. Copies of the handle share the list, so an element added
// through one copy is seen through all. Iteration runs from the first
// element added to the last.
#include "foundation/handle.h"

#include <cstdint>
#include <iterator>
#include <new>
#include <utility>

template <class T> class List : public Handle
{
    struct Node
    {
        explicit Node(const T& e) : element(e) {}
        T element;
        Node* next = nullptr;
    };

public:
    class Body : public Handle::Body
    {
    public:
        explicit Body(const T& first) : _first(first), _last(&_first), _count(1) {}
        ~Body() override
        {
            Node* node = _first.next;
            while (node != nullptr)
                delete std::exchange(node, node->next);
        }

        void add(const T& element)
        {
            Node* node = new Node(element);
            _last->next = node;
            _last = node;
            ++_count;
        }
        int count() const { return _count; }
        Node* first() { return &_first; }

    private:
        Node _first;
        Node* _last;
        std::int32_t _count;
    };

    class Iterator
    {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = T;
        using difference_type = std::ptrdiff_t;
        using pointer = T*;
        using reference = T&;

        Iterator() = default;
        explicit Iterator(Node* node) : _node(node) {}
        T& operator*() const { return _node->element; }
        T* operator->() const { return &_node->element; }
        Iterator& operator++()
        {
            _node = _node->next;
            return *this;
        }
        Iterator operator++(int)
        {
            Iterator old = *this;
            _node = _node->next;
            return old;
        }
        bool operator==(const Iterator& other) const { return _node == other._node; }

    private:
        Node* _node = nullptr;
    };

    List() = default; // empty, no body yet

    void add(const T& element)
    {
        if (!valid())
            static_cast<Handle&>(*this) = Handle(new Body(element));
        else
            body()->add(element);
    }
    int count() const { return valid() ? body()->count() : 0; }
    bool empty() const { return count() == 0; }

    Iterator begin() const { return Iterator(valid() ? body()->first() : nullptr); }
    Iterator end() const { return Iterator(); }

private:
    Body* body() const { return Handle::to<Body>(); }
};
