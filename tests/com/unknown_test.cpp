// The IUnknown template: identity, the interface list, base interfaces answered through a
// listed one, the count and the delete, and parts that share their owner's identity.
#include "com/unknown.h"

#include <gtest/gtest.h>

#include <string>

// Interfaces of the tests' own: a shape, a square deriving from it, and a colour.
struct IShape : IUnknown {
    virtual int STDMETHODCALLTYPE Sides() = 0;
};
// The vtable of ISquare begins with that of IShape, so one pointer can serve for both.
struct ISquare : IShape {
    virtual int STDMETHODCALLTYPE Side() = 0;
};
struct IColour : IUnknown {
    virtual int STDMETHODCALLTYPE Colour() = 0;
};
struct ILabel : IUnknown {
    virtual int STDMETHODCALLTYPE Length() = 0;
};
// Ties an IID to the type so that __uuidof finds it, which Query below depends on. The macro
// specializes a template and has to stand at global scope. The ids differ in their last byte, and
// a duplicate would make two interfaces answer as one.
__CRT_UUID_DECL(IShape, 0x5c1d0a01, 0x8f0e, 0x4b7a, 0x9d, 0x11, 0x2a, 0x6e, 0x01, 0x00, 0x00, 0x01)
__CRT_UUID_DECL(ISquare, 0x5c1d0a01, 0x8f0e, 0x4b7a, 0x9d, 0x11, 0x2a, 0x6e, 0x01, 0x00, 0x00, 0x02)
__CRT_UUID_DECL(IColour, 0x5c1d0a01, 0x8f0e, 0x4b7a, 0x9d, 0x11, 0x2a, 0x6e, 0x01, 0x00, 0x00, 0x03)
__CRT_UUID_DECL(ILabel, 0x5c1d0a01, 0x8f0e, 0x4b7a, 0x9d, 0x11, 0x2a, 0x6e, 0x01, 0x00, 0x00, 0x04)

namespace {

const IID kOther = {0x5c1d0a01, 0x8f0e, 0x4b7a, {0x9d, 0x11, 0x2a, 0x6e, 0x01, 0x00, 0x00, 0x09}};

// ISquare and IColour each bring their own IUnknown base and vtable pointer, so the object has two
// addresses a client may hold. Via lets IShape be answered through the ISquare part. Without that
// entry a query for IShape would fail, because the IID of a base interface is not found by itself.
class Tile : public com::Object<ISquare, IColour, com::Via<IShape, ISquare>> {
  public:
    // The flag belongs to the test and must outlive the tile, whose destructor sets it.
    explicit Tile(bool* deleted = nullptr) : deleted_(deleted) {}
    ~Tile() override {
        if (deleted_) *deleted_ = true;
    }
    int STDMETHODCALLTYPE Sides() override { return 4; }
    int STDMETHODCALLTYPE Side() override { return 7; }
    int STDMETHODCALLTYPE Colour() override { return 0xff; }

    IUnknown* more = nullptr;  // what QueryMore answers kOther with

  protected:
    // Asked for an IID the interface list does not answer. An answer must carry a reference of its
    // own, taken here with AddRef, because the caller will release it.
    HRESULT QueryMore(REFIID iid, void** out) override {
        if (!more || !IsEqualIID(iid, kOther)) return E_NOINTERFACE;
        more->AddRef();
        *out = more;
        return S_OK;
    }

  private:
    bool* deleted_;
};

template <class I>
I* Query(IUnknown* from) {
    void* out = reinterpret_cast<void*>(1);
    HRESULT hr = from->QueryInterface(__uuidof(I), &out);
    if (FAILED(hr)) {
        EXPECT_EQ(out, nullptr) << "a failed QueryInterface leaves *out null";
        return nullptr;
    }
    return static_cast<I*>(out);
}

// COM requires one IUnknown pointer for an object whichever interface is asked, and clients
// compare objects by it. The reference is dropped at once, so the result is good for comparing
// while the caller holds another.
IUnknown* Identity(IUnknown* from) {
    IUnknown* unknown = nullptr;
    EXPECT_EQ(from->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
    if (unknown) unknown->Release();
    return unknown;
}

TEST(Unknown, EachListedInterfaceAnswersWithItsOwnMethodsAndOneIdentity) {
    auto* tile = new Tile;
    ISquare* square = Query<ISquare>(tile->Unknown());
    IColour* colour = Query<IColour>(tile->Unknown());
    // The query has to cross from the colour vtable to the square part of the same tile.
    IShape* shape = Query<IShape>(colour);  // a base interface, asked of another interface
    ASSERT_TRUE(square && colour && shape);
    EXPECT_EQ(square->Side(), 7);
    EXPECT_EQ(colour->Colour(), 0xff);
    EXPECT_EQ(shape->Sides(), 4);
    EXPECT_EQ(static_cast<void*>(shape), static_cast<void*>(square)) << "IShape is ISquare's base";
    EXPECT_EQ(Identity(square), Identity(colour));
    EXPECT_EQ(Identity(shape), Identity(colour));
    EXPECT_EQ(Identity(colour), tile->Unknown());
    shape->Release();
    colour->Release();
    square->Release();
    tile->Release();
}

TEST(Unknown, AnythingElseGoesToQueryMoreOrFails) {
    auto* tile = new Tile;
    EXPECT_EQ(Query<ILabel>(tile->Unknown()), nullptr);
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(tile->QueryInterface(kOther, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    // A null out pointer is refused with E_POINTER and not written through.
    EXPECT_EQ(tile->QueryInterface(IID_IUnknown, nullptr), E_POINTER);

    auto* other = new Tile;
    // A plain pointer that takes no reference: other stays at a count of one until QueryMore
    // answers with it.
    tile->more = other->Unknown();
    ASSERT_EQ(tile->QueryInterface(kOther, &out), S_OK);
    EXPECT_EQ(out, other->Unknown());
    EXPECT_EQ(other->Release(), 1u) << "QueryMore's answer carries a reference";
    EXPECT_EQ(other->Release(), 0u);
    tile->Release();
}

TEST(Unknown, TheLastReleaseDeletesAndTheLiveCountFollows) {
    // The count covers the whole process, so the test compares with its starting value and does
    // not expect zero.
    const long before = com::LiveObjects();
    bool deleted = false;
    auto* tile = new Tile(&deleted);
    EXPECT_EQ(com::LiveObjects(), before + 1);
    IColour* colour = Query<IColour>(tile->Unknown());
    ASSERT_NE(colour, nullptr);
    // One reference from new, one from Query, and this one. AddRef through either interface moves
    // the same count.
    EXPECT_EQ(colour->AddRef(), 3u);
    EXPECT_EQ(colour->Release(), 2u);
    EXPECT_EQ(tile->Release(), 1u);
    EXPECT_FALSE(deleted);
    // The last release comes through the colour interface, not the pointer new returned, and must
    // still destroy the whole tile.
    EXPECT_EQ(colour->Release(), 0u);
    EXPECT_TRUE(deleted);
    EXPECT_EQ(com::LiveObjects(), before);
}

// An owner with a part: the label is the part's, answered through Find.
class Labelled;
class LabelPart : public com::Part<ILabel> {
  public:
    using Part::Part;
    int STDMETHODCALLTYPE Length() override { return 5; }
};
class Labelled : public com::Object<IColour> {
  public:
    int STDMETHODCALLTYPE Colour() override { return 1; }
    // The part is given its owner's IUnknown. Bases are constructed before members, so Unknown()
    // can already be called here. The part is a member and is destroyed with its owner.
    LabelPart label{Unknown()};

  protected:
    // ILabel is not in the owner's list, so a query for it ends here and is handed to the part.
    HRESULT QueryMore(REFIID iid, void** out) override { return label.Find(iid, out); }
};

TEST(Unknown, APartSharesItsOwnersIdentityAndCount) {
    auto* owner = new Labelled;
    ILabel* label = Query<ILabel>(owner->Unknown());
    ASSERT_NE(label, nullptr);
    // The pointer leads straight into the owner, with no separate object behind it.
    EXPECT_EQ(label, static_cast<ILabel*>(&owner->label));
    EXPECT_EQ(label->Length(), 5);
    EXPECT_EQ(Identity(label), owner->Unknown());
    IColour* colour = Query<IColour>(label);  // back to the owner's interfaces
    ASSERT_NE(colour, nullptr);
    EXPECT_EQ(colour->Colour(), 1);
    colour->Release();
    EXPECT_EQ(label->AddRef(), 3u) << "one count: the creator's, the label's, this one";
    label->Release();
    // Two releases bring the count from 3 to 1, leaving the creator's reference for the last line
    // of the test.
    label->Release();

    void* out = nullptr;
    // If Find answered IUnknown with the part's own address, the object would have two identities.
    // Find speaks just for the part's interface, and the owner deals with the rest.
    EXPECT_EQ(owner->label.Find(IID_IUnknown, &out), E_NOINTERFACE)
        << "the part never answers the identity";
    EXPECT_EQ(owner->label.Find(__uuidof(IColour), &out), E_NOINTERFACE);
    EXPECT_EQ(owner->Release(), 0u);
}

}  // namespace
