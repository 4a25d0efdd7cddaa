// String building and hash-table traffic as the configuration language
// produces them: appending short pieces to one growing string, building
// strings from a shared prefix, and inserting and looking up identifier
// keys.
#include "foundation/hash_table.h"
#include "foundation/string.h"
#include "tests/support/name_key.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

void AppendShortPieces(benchmark::State& state)
{
    const int pieces = static_cast<int>(state.range(0));
    for (auto _ : state) {
        String s;
        for (int i = 0; i < pieces; ++i)
            s += "piece, ";
        benchmark::DoNotOptimize(s.data());
    }
    state.SetBytesProcessed(state.iterations() * pieces * 7);
}
BENCHMARK(AppendShortPieces)->Arg(16)->Arg(1024)->Arg(65536);

void AppendDecimals(benchmark::State& state)
{
    for (auto _ : state) {
        String s;
        for (int i = 0; i < 1000; ++i)
            s += decimal(i * 7919, 6);
        benchmark::DoNotOptimize(s.data());
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(AppendDecimals);

void ExtendSharedPrefix(benchmark::State& state)
{
    const String prefix(std::string_view("/home/user/projects/video/"));
    for (auto _ : state) {
        String a = prefix + "clip.ntsc";
        String b = prefix + "clip.ntsc"; // shares the body of a
        benchmark::DoNotOptimize(a.data());
        benchmark::DoNotOptimize(b.data());
    }
}
BENCHMARK(ExtendSharedPrefix);

// Keys that hash and compare a name, like identifier nodes.
using Name = NameKey;

std::vector<Name> names(int n)
{
    std::vector<Name> keys;
    keys.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        keys.emplace_back(String("identifier") + decimal(i));
    return keys;
}

void HashTableInsert(benchmark::State& state)
{
    const std::vector<Name> keys = names(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        HashTable<Name, int> table;
        for (const Name& k : keys)
            table.obtain(k) = 1;
        benchmark::DoNotOptimize(table.count());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(HashTableInsert)->Arg(32)->Arg(1024)->Arg(65536);

void HashTableLookup(benchmark::State& state)
{
    const std::vector<Name> keys = names(static_cast<int>(state.range(0)));
    HashTable<Name, int> table;
    for (const Name& k : keys)
        table.obtain(k) = 1;
    const std::vector<Name> probes = names(static_cast<int>(state.range(0))); // equal keys, other bodies
    for (auto _ : state) {
        int found = 0;
        for (const Name& k : probes)
            found += table.find(k) != nullptr;
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(HashTableLookup)->Arg(32)->Arg(1024)->Arg(65536);

} // namespace
