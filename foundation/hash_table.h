#pragma once
// An open-addressing hash table from handles to values, in one allocation.
//
// Keys are non-null handles (of a class with a null default) compared with the handle rule (same body, or the
// entry key's `equals`) and hashed with the handle's `hash`. Lookup starts at
// hash mod capacity and probes linearly to the first equal or empty entry.
// `obtain` keeps the load below one half: the insertion that finds the
// occupied count at or above capacity / 2 first moves every entry (in index
// order) into a table of twice the capacity, rounded up by the allocation
// rule. Keys are never removed. Copies of the handle share the table until
// it grows; iteration visits the occupied entries in index order and keeps
// the body it walks alive.
#include "foundation/array.h"

#include <cstdint>
#include <iterator>

template <class K, class V> struct HashTableEntry
{
    K key{}; // null for an empty entry
    V value{}; // zero or a null handle until set
};

// The table's part of the body: `size()` counts the occupied entries, the
// trailing array holds `capacity` entries, all constructed.
template <class K, class V> class HashTableBody : public Array<HashTableEntry<K, V>>::AppendableBaseBody
{};

template <class K, class V> class HashTable : public Handle
{
public:
    using Entry = HashTableEntry<K, V>;
    using Body = typename Array<Entry>::template Body<HashTableBody<K, V>>;

    class Iterator;

    HashTable() = default; // no table yet

    int count() const { return valid() ? body()->size() : 0; }
    int capacity() const { return valid() ? body()->count() : 0; }

    // The entry holding the key, or null.
    Entry* find(const K& key) const
    {
        const int i = probe(key);
        if (i < 0 || !entry(i).key.valid())
            return nullptr;
        return &entry(i);
    }

    // The value slot of the key, inserting the key with a default value
    // when it is absent.
    V& obtain(const K& key)
    {
        int i = probe(key);
        if (i >= 0 && entry(i).key.valid())
            return entry(i).value;
        if (!valid()) {
            rebuild(1);
            i = probe(key);
        } else if (count() >= capacity() / 2) {
            rebuild(capacity() > INT32_MAX / 2 ? INT32_MAX : (capacity() == 0 ? 1 : 2 * capacity()));
            i = probe(key);
        }
        Entry& e = entry(i);
        e.key = key;
        body()->setSize(body()->size() + 1);
        return e.value;
    }

    Iterator begin() const { return Iterator(*this, 0); }
    Iterator end() const { return Iterator(); }

    Body* body() const { return Handle::to<Body>(); }

private:
    Entry& entry(int i) const { return body()->elements()[i]; }

    // Index of the entry equal to the key, or of the empty entry where it
    // would go; -1 when there is no table or every probe failed.
    int probe(const K& key) const
    {
        const int n = capacity();
        if (n == 0)
            return -1;
        auto index = key.hash() % static_cast<std::uint32_t>(n);
        for (int tries = 0; tries < n; ++tries) {
            const Entry& e = entry(static_cast<int>(index));
            if (!e.key.valid() || e.key == key)
                return static_cast<int>(index);
            index = index + 1 == static_cast<std::uint32_t>(n) ? 0 : index + 1;
        }
        return -1;
    }

    // Moves every occupied entry into a new table of at least n entries.
    void rebuild(int n)
    {
        HashTable grown;
        static_cast<Handle&>(grown) = Handle(Body::create(Body::capacityFor(n)));
        for (int i = 0; i < capacity(); ++i) {
            Entry& old = entry(i);
            if (!old.key.valid())
                continue;
            Entry& e = grown.entry(grown.probe(old.key));
            e.key = old.key;
            e.value = old.value;
            grown.body()->setSize(grown.body()->size() + 1);
        }
        *this = std::move(grown);
    }
};

template <class K, class V> class HashTable<K, V>::Iterator
{
public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = Entry;
    using difference_type = std::ptrdiff_t;
    using pointer = Entry*;
    using reference = Entry&;

    Iterator() = default;
    Iterator(const HashTable& table, int index) : _table(table), _index(index) { skipEmpty(); }
    Entry& operator*() const { return _table.entry(_index); }
    Entry* operator->() const { return &_table.entry(_index); }
    Iterator& operator++()
    {
        ++_index;
        skipEmpty();
        return *this;
    }
    bool operator==(const Iterator& other) const { return _index == other._index; }

private:
    void skipEmpty()
    {
        while (_index < _table.capacity() && !_table.entry(_index).key.valid())
            ++_index;
        if (_index >= _table.capacity())
            _index = -1;
    }

    HashTable _table;
    int _index = -1;
};
