/*
 * Covers the fixed-size Array, the rule that sizes allocations, and the AppendableArray that grows
 * by it. Copies of either are handles to one shared body, so the tests compare data pointers to
 * tell sharing from replacement. Fragile counts its live objects to show that a failed
 * construction leaves none behind.
 */
#include "foundation/array.h"
#include "foundation/string.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// The allocation rule applied to a body layout measured on this build.
int expectedCapacity(std::size_t header, std::size_t element, int n)
{
    // Finds the smallest power of two that holds the header, n elements and 8 further bytes, then
    // returns how many elements fill it. With a header of 24 and 4-byte elements, n = 1 needs 36
    // bytes, so 64 are taken and (64 - 8 - 24) / 4 = 8 fit.
    std::size_t power = 1;
    while (power < header + static_cast<std::size_t>(n) * element + 8)
        power *= 2;
    return static_cast<int>((power - 8 - header) / element);
}

using ByteBody = AppendableArray<unsigned char>::Body;

} // namespace

TEST(Array, HoldsValueInitialisedElementsInOneBody)
{
    Array<int> a(5);
    EXPECT_EQ(a.count(), 5);
    for (int v : a)
        EXPECT_EQ(v, 0);
    a[4] = 9;
    Array<int> b = a; // shares
    EXPECT_EQ(b[4], 9);
    EXPECT_EQ(b.data(), a.data());
    EXPECT_EQ(Array<int>().count(), 0);

    Array<String> strings(3);
    strings[1] = String("a string longer than eight bytes");
    EXPECT_EQ(strings[0].length(), 0);
    EXPECT_EQ(strings[1].length(), 32);
}

TEST(Array, EnsureKeepsLargeEnoughArraysAndReplacesSmallOnes)
{
    Array<int> a(4);
    a[0] = 7;
    const int* before = a.data();
    a.ensure(3);
    EXPECT_EQ(a.data(), before);
    EXPECT_EQ(a[0], 7);
    // Growing swaps in a fresh zeroed body, so a caller that needs the old elements must copy them
    // beforehand.
    a.ensure(10);
    EXPECT_EQ(a.count(), 10);
    EXPECT_EQ(a[0], 0); // the old contents are not carried over
}

TEST(Array, ArraysWithEqualContentsAreUnequal)
{
    Array<int> a(2), b(2);
    // Equality compares the bodies, not the elements: both arrays hold two zeros but are separate.
    EXPECT_FALSE(a == b);
    EXPECT_TRUE(a == Array<int>(a));
}

namespace {

// An element whose construction fails at a chosen point.
struct Fragile
{
    Fragile()
    {
        // Throws before either counter moves, so both count finished objects only. The language
        // runs no destructor for an object whose constructor threw.
        if (made == failAt)
            throw std::runtime_error("construction failed");
        ++made;
        ++live;
    }
    // Without a copy constructor the elements have to be built in place, and no copy can upset the
    // live count.
    Fragile(const Fragile&) = delete;
    ~Fragile() { --live; }
    static int made, live, failAt;
};
int Fragile::made = 0, Fragile::live = 0, Fragile::failAt = -1;

} // namespace

TEST(Array, FailingElementConstructionDestroysTheElementsMade)
{
    Fragile::failAt = 3;
    // Elements 0 to 2 are made and the fourth constructor throws, so the array must destroy
    // exactly three.
    EXPECT_THROW(Array<Fragile>(5), std::runtime_error);
    EXPECT_EQ(Fragile::live, 0);
    // The counters are static and made still stands at 3, so both are reset before the successful
    // run. No count equals -1, which turns the failure off.
    Fragile::failAt = -1;
    Fragile::made = 0;
    {
        Array<Fragile> a(4);
        EXPECT_EQ(Fragile::live, 4);
    }
    EXPECT_EQ(Fragile::live, 0);
}

TEST(AllocationRule, CapacitiesFillPowerOfTwoAllocations)
{
    const std::size_t header = ByteBody::headerSize();
    EXPECT_GE(header, sizeof(Handle::Body) + 8); // reference count, size and count fields
    for (int n : {0, 1, 6, 100, 1000, 5000}) {
        const int capacity = ByteBody::capacityFor(n);
        EXPECT_EQ(capacity, expectedCapacity(header, 1, n)) << n;
        EXPECT_GE(capacity, n);
        const std::size_t total = ByteBody::bytesFor(capacity) + 8;
        // A power of two shares no bit with its predecessor: 64 & 63 is 0.
        EXPECT_EQ(total & (total - 1), 0u) << n; // a power of two
    }
    // On a 32-bit layout a byte body takes 19 + k bytes and a table of
    // two-word entries 16 + 8k: capacities 5, 37, 101 and 1, 5, 13, 29.
    EXPECT_EQ(allocation::capacityFor(19, 1, 1), 5);
    // 19 + 6 + 8 = 33 is one more than 32, so the allocation doubles to 64 and leaves 64 - 8 - 19
    // = 37.
    EXPECT_EQ(allocation::capacityFor(19, 1, 6), 37);
    EXPECT_EQ(allocation::capacityFor(19, 1, 38), 101);
    EXPECT_EQ(allocation::capacityFor(16, 8, 1), 1);
    EXPECT_EQ(allocation::capacityFor(16, 8, 2), 5);
    // 16 + 80 + 8 = 104 rounds up to 128, which leaves 104 bytes, or 13 entries of 8.
    EXPECT_EQ(allocation::capacityFor(16, 8, 10), 13);
    EXPECT_EQ(allocation::capacityFor(16, 8, 26), 29);
    // A negative count must be refused before it turns into a huge unsigned size.
    EXPECT_THROW(allocation::capacityFor(16, 1, -1), std::bad_alloc);
}

TEST(AppendableArray, GrowsByTheAllocationRuleAndKeepsElements)
{
    AppendableArray<int> a;
    using Body = AppendableArray<int>::Body;
    a.append(1);
    EXPECT_EQ(a.size(), 1);
    EXPECT_EQ(a.capacity(), expectedCapacity(Body::headerSize(), sizeof(int), 1));
    for (int i = 2; i <= 100; ++i)
        a.append(i);
    EXPECT_EQ(a.size(), 100);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(a[i], i + 1);
    // Expanding adds value-initialised elements at the end, here indices 100 to 102.
    a.expand(3);
    EXPECT_EQ(a.size(), 103);
    EXPECT_EQ(a[102], 0);
    const int* before = a.data();
    a.reserve(a.capacity());
    EXPECT_EQ(a.data(), before);
}

TEST(AppendableArray, InPlaceAppendIsSeenThroughEverySharingHandle)
{
    // The argument is a capacity to start with, not a size: two appends later the size is 2.
    AppendableArray<int> a(10);
    a.append(1);
    AppendableArray<int> b = a;
    a.append(2);
    // The size is kept in the shared body, so b sees the element appended through a.
    EXPECT_EQ(b.size(), 2);
    EXPECT_EQ(b[1], 2);
    // Growth beyond the capacity moves only the appending handle.
    while (a.size() < a.capacity())
        a.append(3);
    const int shared = a.size();
    a.append(4);
    // b keeps the full old body, while a has moved to a larger one that holds the extra element.
    EXPECT_EQ(b.size(), shared);
    EXPECT_EQ(a.size(), shared + 1);
}

TEST(AppendableArray, AppendingAnOwnElementDuringGrowthCopiesItFirst)
{
    AppendableArray<String> a;
    a.append(String("a string longer than eight bytes"));
    while (a.size() < a.capacity())
        a.append(a[0]);
    // The argument refers into the body being replaced, so it must be copied before that body is
    // let go.
    a.append(a[0]); // grows while reading from the old body
    EXPECT_EQ(a[a.size() - 1], String("a string longer than eight bytes"));
}
