// com::Ptr owns exactly one reference: copies take one more, moves and Detach hand it on,
// Adopt and Put take one the caller already has, Query asks for another interface.
#include <gtest/gtest.h>

#include <ocidl.h>

#include <utility>

#include "com/ptr.h"
#include "com/unknown.h"

namespace {

// Counts its references; its second interface answers through QueryInterface only.
class Counted : public com::Object<IPersist> {
  public:
    explicit Counted(int* alive) : alive_(alive) { ++*alive_; }
    ~Counted() override { --*alive_; }
    HRESULT STDMETHODCALLTYPE GetClassID(CLSID* clsid) override {
        *clsid = CLSID_NULL;
        return S_OK;
    }
    ULONG Count() {
        AddRef();
        return Release();
    }

  private:
    int* alive_;
};

// Hands out a new reference, as an out parameter does.
HRESULT MakeInto(int* alive, IPersist** out) {
    *out = new Counted(alive);
    return S_OK;
}

TEST(Ptr, CopiesShareMovesHandOnAndTheLastOwnerReleases) {
    int alive = 0;
    auto* raw = new Counted(&alive);  // the creator's reference
    {
        auto owner = com::Ptr<IPersist>::Adopt(raw);
        EXPECT_EQ(raw->Count(), 1u) << "Adopt takes the creator's reference, no new one";
        com::Ptr<IPersist> copy = owner;
        EXPECT_EQ(raw->Count(), 2u);
        com::Ptr<IPersist> moved = std::move(copy);
        EXPECT_FALSE(copy);
        EXPECT_EQ(raw->Count(), 2u) << "a move hands the reference on";
        moved = owner;  // assigning the same object again keeps the count
        EXPECT_EQ(raw->Count(), 2u);
        moved.Reset();
        EXPECT_EQ(raw->Count(), 1u);
        com::Ptr<IPersist> borrowed(raw);  // a borrowed pointer: its own reference
        EXPECT_EQ(raw->Count(), 2u);
        EXPECT_TRUE(borrowed == owner);
        EXPECT_EQ(alive, 1);
    }
    EXPECT_EQ(alive, 0) << "the last owner gave back the last reference";
}

TEST(Ptr, PutDropsWhatItHeldAndDetachAndCopyOutHandAReferenceOut) {
    int alive = 0;
    com::Ptr<IPersist> held;
    ASSERT_EQ(MakeInto(&alive, held.Put()), S_OK);
    EXPECT_EQ(alive, 1);
    ASSERT_EQ(MakeInto(&alive, held.Put()), S_OK);
    EXPECT_EQ(alive, 1) << "Put released the first object before the call filled it again";

    IPersist* out = held.CopyOut();
    EXPECT_EQ(static_cast<Counted*>(out)->Count(), 2u);
    out->Release();
    IPersist* detached = held.Detach();
    EXPECT_FALSE(held);
    EXPECT_EQ(static_cast<Counted*>(detached)->Count(), 1u) << "Detach gave its reference away";
    EXPECT_EQ(alive, 1);
    detached->Release();
    EXPECT_EQ(alive, 0);
}

TEST(Ptr, QueryAsksForAnotherInterfaceWithAReferenceOfItsOwn) {
    int alive = 0;
    auto object = com::Ptr<IPersist>::Adopt(new Counted(&alive));
    auto* counted = static_cast<Counted*>(object.Get());
    {
        com::Ptr<IUnknown> unknown = com::Query<IUnknown>(object);
        ASSERT_TRUE(unknown);
        EXPECT_EQ(counted->Count(), 2u);
        EXPECT_FALSE(com::Query<IPersistStream>(object)) << "an interface it does not have";
        EXPECT_EQ(counted->Count(), 2u);
        EXPECT_FALSE(com::Query<IUnknown>(static_cast<IPersist*>(nullptr)));
    }
    EXPECT_EQ(counted->Count(), 1u);
    ASSERT_EQ(object->QueryInterface(IID_IPersist, com::Ptr<IPersist>().PutVoid()), S_OK);
    EXPECT_EQ(counted->Count(), 1u) << "a temporary Ptr's reference went with it";
    object.Reset();
    EXPECT_EQ(alive, 0);
}

}  // namespace
