/*
 * Checks the order, sharing and release of List, whose copies refer to one common list.
 */
#include "foundation/list.h"
#include "foundation/string.h"

#include <gtest/gtest.h>

#include <vector>

TEST(List, AddsAtTheEndAndIteratesInOrder)
{
    List<String> list;
    EXPECT_EQ(list.count(), 0);
    EXPECT_TRUE(list.begin() == list.end());
    list.add("first");
    list.add("second, a longer element");
    list.add("third");
    EXPECT_EQ(list.count(), 3);
    std::vector<std::string> seen;
    for (const String& s : list)
        seen.push_back(s.toStdString());
    // The extra parentheses keep the macro from splitting its arguments at the commas inside the
    // braces.
    EXPECT_EQ(seen, (std::vector<std::string>{"first", "second, a longer element", "third"}));
}

TEST(List, CopiesShareTheList)
{
    List<int> a;
    a.add(1);
    List<int> b = a;
    b.add(2);
    EXPECT_EQ(a.count(), 2);
    int sum = 0;
    for (int v : a)
        sum += v;
    EXPECT_EQ(sum, 3);
}

TEST(List, ReleasesLongListsWithoutRecursion)
{
    // Releasing this many elements with one nested call each could exhaust the stack.
    List<int> list;
    for (int i = 0; i < 200000; ++i)
        list.add(i);
    EXPECT_EQ(list.count(), 200000);
}
