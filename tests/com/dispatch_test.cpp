// Platform objects out as IDispatch and back: calls by name, argument order, by-reference
// write-back, errors both ways, and identity.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "com/adaptors.h"
#include "com/dispatch.h"
#include "com/variant_com.h"
#include "platform/vbide.h"

using platform::CallKind;
using platform::Ref;
using platform::Variant;

namespace {

// Records every call it gets; answers a few members.
class Recorder : public platform::Object {
  public:
    // Holds copies of the arguments as they arrived, so a later change by the callee, as in Twice,
    // does not alter the record.
    struct Call {
        std::string member;
        CallKind kind;
        std::vector<Variant> args;
    };
    std::vector<Call> calls;

    // Records the call before acting on it, so calls that end in an error are counted too. Members
    // other than the four named here return an empty value.
    Variant Invoke(std::string_view member, CallKind kind, std::span<Variant> args) override {
        calls.push_back({std::string(member), kind, {args.begin(), args.end()}});
        if (platform::EqualsNoCase(member, "Fail")) platform::Raise(380, "No such page");
        if (platform::EqualsNoCase(member, "Twice")) {
            args[0] = Variant(args[0].ToLong() * 2);  // a ByRef argument changed by the callee
            return Variant("done");
        }
        // shared_from_this needs an object owned by a shared_ptr, which Exported provides.
        if (platform::EqualsNoCase(member, "Self")) return Variant(shared_from_this());
        if (platform::EqualsNoCase(member, "Missing")) platform::Raise(platform::kErrNotSupported);
        return {};
    }
};

struct Exported {
    // Must stay declared before dispatch, whose initializer exports it: members are initialized in
    // the order of their declaration.
    std::shared_ptr<Recorder> object = std::make_shared<Recorder>();
    IDispatch* dispatch = com::Export(object);
    // Export hands out a reference that the receiver owns; this gives it back.
    ~Exported() { dispatch->Release(); }
};

TEST(Dispatch, CallsArriveByNameWithTheirKindAndArgumentsInOrder) {
    Exported e;
    // The widths matter: a 32-bit integer must arrive as Long and the 16-bit one below as Integer,
    // not converted to a common type.
    Variant three[] = {Variant("a"), Variant(std::int32_t{2}), Variant(true)};
    com::CallByName(e.dispatch, "Method", CallKind::Method, three);
    Variant index[] = {Variant(std::int16_t{4})};
    com::CallByName(e.dispatch, "Item", CallKind::PropertyGet, index);
    // One index and then the value, in the order in which the object must see them, although COM
    // itself passes arguments in reverse.
    Variant put[] = {Variant("key"), Variant(7.5)};
    com::CallByName(e.dispatch, "Value", CallKind::PropertyLet, put);
    Variant ref[] = {Variant::Nothing()};
    com::CallByName(e.dispatch, "CurrentWizard", CallKind::PropertySet, ref);

    ASSERT_EQ(e.object->calls.size(), 4u);
    const auto& m = e.object->calls[0];
    EXPECT_EQ(m.member, "Method");
    EXPECT_EQ(m.kind, CallKind::Method);
    ASSERT_EQ(m.args.size(), 3u);
    EXPECT_EQ(m.args[0].ToString(), "a");
    EXPECT_EQ(m.args[1].Type(), platform::VarType::Long);
    EXPECT_TRUE(m.args[2].ToBool());
    EXPECT_EQ(e.object->calls[1].kind, CallKind::PropertyGet);
    EXPECT_EQ(e.object->calls[1].args[0].Type(), platform::VarType::Integer);
    // The value of a put comes last, after its indexes.
    const auto& p = e.object->calls[2];
    EXPECT_EQ(p.kind, CallKind::PropertyLet);
    ASSERT_EQ(p.args.size(), 2u);
    EXPECT_EQ(p.args[0].ToString(), "key");
    EXPECT_EQ(p.args[1].ToDouble(), 7.5);
    EXPECT_EQ(e.object->calls[3].kind, CallKind::PropertySet);
    EXPECT_TRUE(e.object->calls[3].args[0].IsObject());
    // Nothing stays an object value that holds null and does not turn into an empty value.
    EXPECT_EQ(e.object->calls[3].args[0].ToObject(), nullptr);
}

TEST(Dispatch, MemberNamesMatchWhateverTheirCase) {
    Exported e;
    com::CallByName(e.dispatch, "PasteFace", CallKind::Method, {});
    com::CallByName(e.dispatch, "pasteface", CallKind::Method, {});
    ASSERT_EQ(e.object->calls.size(), 2u);
    // One DISPID for both spellings: the name the object sees is the first one given.
    EXPECT_EQ(e.object->calls[1].member, "PasteFace");
}

TEST(Dispatch, MethodArgumentsAreWrittenBackToTheCaller) {
    Exported e;
    Variant args[] = {Variant(std::int32_t{21})};
    Variant result = com::CallByName(e.dispatch, "Twice", CallKind::Method, args);
    // The return value and the changed argument come back from the same call: 21 is doubled to 42
    // in the caller's own array.
    EXPECT_EQ(result.ToString(), "done");
    EXPECT_EQ(args[0].ToLong(), 42);
}

TEST(Dispatch, ErrorsOfTheObjectReachTheCallerWithNumberAndDescription) {
    Exported e;
    try {
        com::CallByName(e.dispatch, "Fail", CallKind::Method, {});
        // Reached only if no error came through. FAIL then leaves the test, and the handler below
        // is not involved.
        FAIL() << "no error";
    } catch (const platform::VbError& error) {
        EXPECT_EQ(error.Number(), 380);
        EXPECT_EQ(error.Description(), "No such page");
    }
    try {
        com::CallByName(e.dispatch, "Missing", CallKind::PropertyGet, {});
        FAIL() << "no error";
    } catch (const platform::VbError& error) {
        // The object raised kErrNotSupported without a text of its own; its number is 438.
        EXPECT_EQ(error.Number(), 438);
    }

    // Seen from a plain COM client: DISP_E_EXCEPTION with VB's scode.
    std::wstring name = L"Fail";
    LPOLESTR names[] = {name.data()};
    DISPID id = 0;
    // A plain client must first ask for the DISPID of a name, since Invoke takes only the number.
    ASSERT_EQ(e.dispatch->GetIDsOfNames(IID_NULL, names, 1, 0, &id), S_OK);
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    EXCEPINFO info{};
    EXPECT_EQ(e.dispatch->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &none, nullptr, &info, nullptr),
              DISP_E_EXCEPTION);
    // VB's error numbers travel in the low 16 bits under 800A: 380 is 17C in hex, which makes
    // 800A017C.
    EXPECT_EQ(static_cast<std::uint32_t>(info.scode), 0x800A017Cu);
    EXPECT_EQ(com::FromBstr(info.bstrDescription), "No such page");
    // The caller of Invoke owns the strings in EXCEPINFO and must free them.
    SysFreeString(info.bstrDescription);
    SysFreeString(info.bstrSource);
}

TEST(Dispatch, AnObjectThatWentOutComesBackAsItself) {
    Exported e;
    // Importing returns the very object that was exported, not an adaptor around its IDispatch.
    EXPECT_EQ(com::Import(e.dispatch), e.object);
    // Results that are objects travel the same way.
    Variant self = com::CallByName(e.dispatch, "Self", CallKind::PropertyGet, {});
    EXPECT_EQ(self.ToObject(), e.object);
    // Null passes through in both directions without an error.
    EXPECT_EQ(com::Import(nullptr), nullptr);
    EXPECT_EQ(com::Export(nullptr), nullptr);
}

TEST(Dispatch, AForeignObjectGoesBackOutAsTheSameIDispatch) {
    // An IDispatch that this module did not make: the adaptor stands for it, and handing the
    // adaptor out again gives the original, not a wrapper of the wrapper.
    Exported e;
    Ref<platform::Object> adaptor = std::make_shared<com::DispatchObject>(e.dispatch);
    IDispatch* again = com::Export(adaptor);
    EXPECT_EQ(again, e.dispatch);
    // The second export added a reference of its own, apart from the one that Exported releases.
    again->Release();
    adaptor->Invoke("Method", CallKind::Method, {});
    // A call through the adaptor reaches the original object exactly once.
    ASSERT_EQ(e.object->calls.size(), 1u);
}

TEST(Dispatch, PutsWithNamedArgumentsOtherThanTheValueAreRefused) {
    Exported e;
    std::wstring name = L"Value";
    LPOLESTR names[] = {name.data()};
    DISPID id = 0;
    ASSERT_EQ(e.dispatch->GetIDsOfNames(IID_NULL, names, 1, 0, &id), S_OK);
    VARIANT arg;
    VariantInit(&arg);
    // The value of a put is named by DISPID_PROPERTYPUT, which is -3; 3 is an ordinary named
    // argument.
    DISPID named = 3;
    DISPPARAMS params{&arg, &named, 1, 1};
    EXPECT_EQ(
        e.dispatch->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr),
        DISP_E_NONAMEDARGS);
    // The refusal comes before the object is reached, so not even an attempted call is recorded.
    EXPECT_TRUE(e.object->calls.empty());
}

TEST(Adaptors, AnObjectIsAdaptedByTheNameOfItsInterface) {
    Exported e;
    // A leading underscore and the case of letters make no difference. A name without a typed
    // adaptor, the empty one included, gives null and no generic adaptor.
    struct Case {
        const char* name;
        bool typed;
    } cases[] = {{"VBControl", true}, {"_VBControl", true}, {"vbcontrol", true},
                 {"Window", true},    {"Designer", false},  {"", false}};
    for (const auto& c : cases) {
        auto adapted = com::AdaptByName(e.dispatch, c.name);
        EXPECT_EQ(adapted != nullptr, c.typed) << c.name;
    }
    auto control = com::AdaptByName(e.dispatch, "VBControl");
    EXPECT_NE(std::dynamic_pointer_cast<platform::VBControl>(control), nullptr);
    // The name decides the type of the adaptor: the same object adapted as VBControl is not a
    // Window as well.
    EXPECT_EQ(std::dynamic_pointer_cast<platform::Window>(control), nullptr);
    // A typed adaptor calls its members by the object model's names.
    std::dynamic_pointer_cast<platform::VBControl>(control)->ClassName();
    // This is the only call recorded, so creating the adaptors above did not call the object.
    ASSERT_EQ(e.object->calls.size(), 1u);
    EXPECT_EQ(e.object->calls[0].member, "ClassName");
    EXPECT_EQ(e.object->calls[0].kind, CallKind::PropertyGet);
}

}  // namespace
