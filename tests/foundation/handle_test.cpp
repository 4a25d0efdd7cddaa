#include "foundation/handle.h"

#include <gtest/gtest.h>

namespace {

// A body that counts its live instances.
struct Counted : Handle::Body
{
    explicit Counted(int v) : value(v) { ++live; }
    ~Counted() override { --live; }
    bool equalTo(const Handle::Body* other) const override
    {
        const auto* o = dynamic_cast<const Counted*>(other);
        return o != nullptr && o->value == value;
    }
    int value;
    static int live;
};
int Counted::live = 0;

struct Plain : Handle::Body
{};

} // namespace

TEST(Handle, NewBodyStartsAtOneAndLastReleaseDestroys)
{
    {
        Handle a(new Counted(1));
        EXPECT_EQ(a.body()->referenceCount(), 1);
        EXPECT_EQ(Counted::live, 1);
        {
            Handle b = a;
            EXPECT_EQ(a.body()->referenceCount(), 2);
        }
        EXPECT_EQ(a.body()->referenceCount(), 1);
    }
    EXPECT_EQ(Counted::live, 0);
}

TEST(Handle, SelfAndSameBodyAssignmentKeepTheCount)
{
    Handle a(new Counted(1));
    Handle b = a;
    a = a;
    EXPECT_EQ(a.body()->referenceCount(), 2);
    a = b;
    EXPECT_EQ(a.body()->referenceCount(), 2);
    Handle c(new Counted(2));
    a = c; // releases one reference of the first body
    EXPECT_EQ(b.body()->referenceCount(), 1);
    EXPECT_EQ(c.body()->referenceCount(), 2);
    a = Handle();
    b = Handle();
    EXPECT_EQ(Counted::live, 1);
}

TEST(Handle, MoveTransfersTheReference)
{
    Handle a(new Counted(1));
    Handle b = std::move(a);
    EXPECT_FALSE(a.valid());
    EXPECT_EQ(b.body()->referenceCount(), 1);
    a = std::move(b);
    EXPECT_EQ(a.body()->referenceCount(), 1);
}

TEST(Handle, EqualityAndHashFollowTheHandleRule)
{
    Handle null1, null2;
    EXPECT_TRUE(null1 == null2);
    EXPECT_EQ(null1.hash(), 0u);
    Handle one(new Counted(1));
    EXPECT_FALSE(one == null1);
    EXPECT_FALSE(null1 == one);
    EXPECT_TRUE(one == Handle(one));
    EXPECT_TRUE(one == Handle(new Counted(1))); // value equality through equalTo
    EXPECT_FALSE(one == Handle(new Counted(2)));
    // Bodies without value semantics are equal only to themselves.
    Handle p(new Plain), q(new Plain);
    EXPECT_TRUE(p == p);
    EXPECT_FALSE(p == q);
    // The default hash is the dynamic type's: equal for one class, whatever the value.
    EXPECT_EQ(Handle(new Counted(1)).hash(), Handle(new Counted(7)).hash());
    EXPECT_EQ(p.hash(), fnv::addWord(fnv::basis, typeHash(typeid(Plain))));
    EXPECT_NE(p.hash(), one.hash());
}

namespace {

// A singleton kind in the style of the configuration language.
class Kind : public ConstHandle
{
public:
    Kind() = default;
    explicit Kind(const ConstHandle::Body* body) : ConstHandle(body) {}
};

class IntegerKind : public NamedNullary<Kind, IntegerKind>
{
public:
    class Body : public NamedNullary<Kind, IntegerKind>::Body
    {
    public:
        Body() { ++made; }
        static int made;
    };
};
int IntegerKind::Body::made = 0;

} // namespace

TEST(NamedNullary, MakesOneBodyOnFirstUse)
{
    EXPECT_EQ(IntegerKind::Body::made, 0);
    IntegerKind a;
    Kind b = IntegerKind::instance();
    EXPECT_EQ(IntegerKind::Body::made, 1);
    EXPECT_EQ(a.body(), b.body());
    EXPECT_TRUE(a == b);
    // The static handle holds one reference, a and b one each.
    EXPECT_EQ(a.body()->referenceCount(), 3);
}
