#include "foundation/hash_table.h"
#include "foundation/string.h"
#include "tests/support/name_key.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Key = NameKey;

int expectedCapacity(std::size_t header, std::size_t element, int n)
{
    std::size_t power = 1;
    while (power < header + static_cast<std::size_t>(n) * element + 8)
        power *= 2;
    return static_cast<int>((power - 8 - header) / element);
}

using Table = HashTable<Key, int>;

} // namespace

TEST(HashTable, ObtainInsertsOnceAndFindsEqualKeys)
{
    Table t;
    EXPECT_EQ(t.find(Key("a", 1)), nullptr);
    t.obtain(Key("a", 1)) = 10;
    t.obtain(Key("b", 2)) = 20;
    t.obtain(Key("a", 1)) += 5; // an equal key from another body
    EXPECT_EQ(t.count(), 2);
    ASSERT_NE(t.find(Key("a", 1)), nullptr);
    EXPECT_EQ(t.find(Key("a", 1))->value, 15);
    EXPECT_EQ(t.find(Key("b", 2))->value, 20);
    EXPECT_EQ(t.find(Key("c", 1)), nullptr);
    EXPECT_EQ(t.obtain(Key("new", 3)), 0); // default value
}

TEST(HashTable, GrowsOnTheInsertionThatFindsHalfLoad)
{
    using Body = Table::Body;
    const std::size_t header = Body::headerSize();
    const std::size_t entry = sizeof(Table::Entry);
    Table t;
    std::vector<int> capacities;
    int expected = expectedCapacity(header, entry, 1);
    for (int i = 0; i < 200; ++i) {
        const int occupied = t.count();
        const int before = t.capacity();
        t.obtain(Key(String(decimal(i)), static_cast<std::uint32_t>(i * 7919)));
        if (t.capacity() != before) {
            // The growth happens exactly when the table was at or above half load.
            EXPECT_TRUE(before == 0 || occupied >= before / 2) << i;
            EXPECT_EQ(t.capacity(), expected);
            capacities.push_back(t.capacity());
            expected = expectedCapacity(header, entry, 2 * t.capacity());
        } else {
            EXPECT_LT(occupied, before / 2) << i;
        }
    }
    EXPECT_EQ(t.count(), 200);
    // The second distinct key causes the first growth on a one-entry table.
    ASSERT_GE(capacities.size(), 2u);
    if (capacities[0] == 1) {
        Table u;
        u.obtain(Key("x", 0));
        EXPECT_EQ(u.capacity(), 1);
        u.obtain(Key("y", 0));
        EXPECT_EQ(u.capacity(), capacities[1]);
    }
    for (int i = 0; i < 200; ++i)
        EXPECT_NE(t.find(Key(String(decimal(i)), static_cast<std::uint32_t>(i * 7919))), nullptr) << i;
}

TEST(HashTable, ProbesLinearlyAndWrapsAround)
{
    // Fillers with the hashes 1, 2, ... sit at those indexes once the
    // capacity exceeds them.
    Table t;
    int m = 0;
    while (t.capacity() < 16) {
        ++m;
        t.obtain(Key(String("f") + decimal(m), static_cast<std::uint32_t>(m)));
    }
    const int n = t.capacity();
    ASSERT_LT(m + 2, n / 2); // room for three more keys without growth
    const auto last = static_cast<std::uint32_t>(n - 1);
    t.obtain(Key("p", last)); // index n - 1
    t.obtain(Key("q", last)); // wraps to index 0
    t.obtain(Key("r", last)); // 0 and the fillers 1..m are taken: index m + 1
    t.obtain(Key("s", last + static_cast<std::uint32_t>(n))); // same index modulo n: after r
    EXPECT_EQ(t.capacity(), n);
    std::vector<std::string> order;
    for (const auto& e : t)
        order.push_back(e.key.as<Key::Body>()->name.toStdString());
    std::vector<std::string> expected = {"q"};
    for (int i = 1; i <= m; ++i)
        expected.push_back(String(String("f") + decimal(i)).toStdString());
    expected.insert(expected.end(), {"r", "s", "p"});
    EXPECT_EQ(order, expected);
    EXPECT_NE(t.find(Key("s", last)), nullptr); // found by equality, past the other collisions
}

TEST(HashTable, LookupInAFullTableEndsAfterCapacityProbes)
{
    // Fill every entry directly: obtain never lets this happen.
    Table t;
    t.obtain(Key("k0", 0));
    Table::Body* body = t.body();
    for (int i = 0; i < t.capacity(); ++i)
        body->elements()[i].key = Key(String("k") + decimal(i), static_cast<std::uint32_t>(i));
    body->setSize(t.capacity());
    EXPECT_EQ(t.find(Key("absent", 0)), nullptr);
    EXPECT_NE(t.find(Key(String("k") + decimal(t.capacity() - 1), 0)), nullptr);
}

TEST(HashTable, IterationVisitsOccupiedEntriesAndKeepsTheBody)
{
    Table t;
    for (int i = 0; i < 10; ++i)
        t.obtain(Key(String(decimal(i)), static_cast<std::uint32_t>(i))) = i;
    int count = 0, sum = 0;
    Table::Iterator it = t.begin();
    t = Table(); // the iterator still holds the body
    for (; it != Table::Iterator(); ++it) {
        ++count;
        sum += it->value;
    }
    EXPECT_EQ(count, 10);
    EXPECT_EQ(sum, 45);
}

TEST(HashTable, HandleValuesStartNull)
{
    HashTable<Key, Key> t;
    Key& v = t.obtain(Key("a", 1));
    EXPECT_FALSE(v.valid());
    v = Key("value", 0);
    EXPECT_TRUE(t.find(Key("a", 1))->value == Key("value", 0));
}
