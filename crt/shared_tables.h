#pragma once
// A process-wide store of read-only tables, one per key: every renderer
// that asks for the tables of a key another one holds gets the same copy, so
// the workers of a run build them once. Tables nobody holds any more are
// forgotten. The tables are built under the store's lock, so a second asker
// waits for the first one's rather than building its own.
#include <memory>
#include <mutex>
#include <vector>

template <typename Tables, typename Key, typename Build>
std::shared_ptr<const Tables> sharedTables(const Key& key, Build build)
{
    struct Entry
    {
        Key key;
        std::weak_ptr<const Tables> tables;
    };
    static std::mutex mutex;
    static std::vector<Entry> entries;
    const std::lock_guard lock(mutex);
    std::erase_if(entries, [](const Entry& entry) { return entry.tables.expired(); });
    for (const Entry& entry : entries)
        if (entry.key == key)
            if (std::shared_ptr<const Tables> tables = entry.tables.lock())
                return tables;
    auto tables = std::make_shared<Tables>();
    build(*tables);
    entries.push_back(Entry{key, tables});
    return tables;
}
