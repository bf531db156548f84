/*
 * Creates COM classes by ProgID and wraps each one as a platform object that the rest of the
 * program can call. Creation asks the new object for the interfaces its wrapper needs, so a
 * missing one raises an error before a wrapper exists. Late-bound calls go through com::CallByName
 * on the object's dispatch interface, while connection events go straight to the vtable and have a
 * failed HRESULT turned into a VbError by Check. The document wrapper remembers the last change
 * count it read and compares it after each event it sends to the site.
 */
#include "comhost/addin_client.h"

#include <ole2.h>

#include <functional>
#include <string>

#include "com/QuireAdd_h.h"
#include "com/dispatch.h"
#include "com/ptr.h"
#include "com/variant_com.h"
#include "platform/error.h"
#include "platform/extensibility.h"
#include "platform/userdocument.h"

namespace comhost {

namespace {

using platform::CallKind;
using platform::Ref;
using platform::Variant;

// Widens the ProgID one char at a time, so the name must be plain ASCII. CoCreateInstance runs
// only once a class id was found, and a failure of either step ends in the same error.
com::Ptr<IUnknown> CreateByProgId(std::string_view progId) {
    std::wstring name(progId.begin(), progId.end());
    CLSID clsid{};
    com::Ptr<IUnknown> object;
    if (FAILED(CLSIDFromProgID(name.c_str(), &clsid)) ||
        FAILED(
            CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, object.PutVoid())))
        platform::Raise(platform::kErrCannotCreateObject);
    return object;
}

// The IID is a separate argument because it need not be I's own: CreateDocument asks for
// DIID__docQuireSite and holds the result as a plain IDispatch. An object without the interface
// raises the same error as one that cannot be created.
template <class I>
com::Ptr<I> Query(const com::Ptr<IUnknown>& object, REFIID iid) {
    com::Ptr<I> out;
    if (FAILED(object->QueryInterface(iid, out.PutVoid())))
        platform::Raise(platform::kErrCannotCreateObject);
    return out;
}

// A vtable call's failure as the VB error its error object describes.
void Check(HRESULT hr) {
    if (SUCCEEDED(hr)) return;
    std::string description;
    com::Ptr<IErrorInfo> info;
    // GetErrorInfo answers S_FALSE when the thread has no error object, which SUCCEEDED would let
    // through, so the test is for S_OK. The call also takes the error object off the thread.
    if (GetErrorInfo(0, info.Put()) == S_OK && info) {
        BSTR text = nullptr;
        if (SUCCEEDED(info->GetDescription(&text))) description = com::FromBstr(text);
        SysFreeString(text);
    }
    // VB errors travel with 0x800A in the high word and their number in the low word: 0x800A01AD
    // gives 0x01AD, which is 429. Other failures, such as 0x80004005, become kErrAutomation.
    const auto code = static_cast<std::uint32_t>(hr);
    const std::int32_t number = (code & 0xFFFF0000u) == 0x800A0000u
                                    ? static_cast<std::int32_t>(code & 0xFFFFu)
                                    : platform::kErrAutomation;
    if (description.empty()) description = platform::StandardDescription(number);
    throw platform::VbError(number, description);
}

// The custom arrays the IDE passes: empty, as it passes them.
class EmptyCustom {
  public:
    EmptyCustom() : array_(SafeArrayCreateVector(VT_VARIANT, 0, 0)) {}
    ~EmptyCustom() { SafeArrayDestroy(array_); }
    EmptyCustom(const EmptyCustom&) = delete;
    EmptyCustom& operator=(const EmptyCustom&) = delete;
    // Lets &custom stand where a SAFEARRAY** is expected. The callee gets the address of the
    // member itself, so the destructor destroys whatever array is there after the call.
    SAFEARRAY** operator&() { return &array_; }

  private:
    SAFEARRAY* array_;
};

class Connection : public platform::Object,
                   public platform::IDTExtensibility2,
                   public com::DispatchCaller {
  public:
    Connection(IDispatch* dispatch, com::Ptr<::IDTExtensibility2> extensibility)
        : DispatchCaller(dispatch), extensibility_(std::move(extensibility)) {}

    Variant Invoke(std::string_view member, CallKind kind, std::span<Variant> args) override {
        return com::CallByName(Dispatch(), member, kind, args);
    }
    // The caller's custom vector is ignored; the add-in gets an EmptyCustom instead, as in the
    // other four events. connectMode is cast without a range check, so its values must match
    // ext_ConnectMode.
    void OnConnection(const Ref<platform::Object>& application, int connectMode,
                      const Ref<platform::Object>& addInInst, std::vector<Variant>&) override {
        const auto vbe = com::Ptr<IDispatch>::Adopt(com::Export(application));
        const auto entry = com::Ptr<IDispatch>::Adopt(com::Export(addInInst));
        EmptyCustom custom;
        Check(extensibility_->OnConnection(vbe.Get(), static_cast<ext_ConnectMode>(connectMode),
                                           entry.Get(), &custom));
    }
    void OnDisconnection(int removeMode, std::vector<Variant>&) override {
        EmptyCustom custom;
        Check(
            extensibility_->OnDisconnection(static_cast<ext_DisconnectMode>(removeMode), &custom));
    }
    void OnAddInsUpdate(std::vector<Variant>&) override {
        EmptyCustom custom;
        Check(extensibility_->OnAddInsUpdate(&custom));
    }
    void OnStartupComplete(std::vector<Variant>&) override {
        EmptyCustom custom;
        Check(extensibility_->OnStartupComplete(&custom));
    }
    void OnBeginShutdown(std::vector<Variant>&) override {
        EmptyCustom custom;
        Check(extensibility_->OnBeginShutdown(&custom));
    }

  private:
    com::Ptr<::IDTExtensibility2> extensibility_;
};

// The document, driven through _docQuireSite; what it shows is read back field by field.
class Document : public platform::UserDocument, public com::DispatchCaller {
  public:
    Document(com::Ptr<IUnknown> object, IDispatch* dispatch, com::Ptr<IDispatch> site)
        : DispatchCaller(dispatch), object_(std::move(object)), site_(std::move(site)) {}
    IUnknown* Unknown() const noexcept { return object_.Get(); }

    Variant Invoke(std::string_view member, CallKind kind, std::span<Variant> args) override {
        return com::CallByName(Dispatch(), member, kind, args);
    }
    void Initialize() override { SiteCall("Initialize"); }
    void Terminate() override { SiteCall("Terminate"); }
    void EnterFocus() override { SiteCall("EnterFocus"); }
    void Click(std::string_view name, std::int32_t index) override {
        Variant args[] = {Variant(name), Variant(index)};
        SiteCall("Click", args);
    }
    std::vector<platform::ControlView> Controls() const override {
        std::vector<platform::ControlView> out;
        const std::int32_t count = SiteGet("ControlCount").ToLong();
        for (std::int32_t i = 0; i < count; ++i) {
            // Each field is its own property get, keyed by position and field name, so three
            // controls cost 1 + 3 * 14 = 43 calls. Here i is the position in the site's list, not
            // the control's Index.
            auto field = [&](const char* name) {
                Variant args[] = {Variant(i), Variant(name)};
                return SiteGet("ControlField", args);
            };
            platform::ControlView c;
            c.name = field("Name").ToString();
            c.index = field("Index").ToLong();
            c.kind = static_cast<platform::ControlKind>(field("Kind").ToLong());
            c.container = field("Container").ToString();
            c.left = field("Left").ToLong();
            c.top = field("Top").ToLong();
            c.width = field("Width").ToLong();
            c.height = field("Height").ToLong();
            c.tabIndex = field("TabIndex").ToLong();
            c.enabled = field("Enabled").ToBool();
            c.visible = field("Visible").ToBool();
            c.graphical = field("Graphical").ToBool();
            c.caption = field("Caption").ToString();
            c.toolTip = field("ToolTip").ToString();
            out.push_back(std::move(c));
        }
        return out;
    }
    // Replaces any earlier listener; an empty function turns notification off, since SiteCall
    // tests it first.
    void SetChangeListener(std::function<void()> listener) override {
        listener_ = std::move(listener);
    }

  private:
    // After each call the document's change count tells whether to notify the listener.
    void SiteCall(std::string_view member, std::span<Variant> args = {}) {
        com::CallByName(site_.Get(), member, CallKind::Method, args);
        // Several changes in one call give one notification: with changes_ at 0 and a count of 3
        // afterwards, the listener runs once and 3 is stored.
        const std::int32_t changes = SiteGet("Changes").ToLong();
        if (changes != changes_ && listener_) listener_();
        changes_ = changes;
    }
    Variant SiteGet(std::string_view member, std::span<Variant> args = {}) const {
        return com::CallByName(site_.Get(), member, CallKind::PropertyGet, args);
    }

    com::Ptr<IUnknown> object_;
    com::Ptr<IDispatch> site_;
    std::int32_t changes_ = 0;
    std::function<void()> listener_;
};

}  // namespace

Ref<platform::Object> CreateConnection(std::string_view progId) {
    const auto object = CreateByProgId(progId);
    const auto dispatch = Query<IDispatch>(object, IID_IDispatch);
    auto extensibility = Query<::IDTExtensibility2>(object, IID_IDTExtensibility2);
    return std::make_shared<Connection>(dispatch.Get(), std::move(extensibility));
}

// The same object is asked for two dispatch interfaces: the default one serves Invoke, the site
// one the events and the control list.
Ref<platform::Object> CreateDocument(std::string_view progId) {
    auto object = CreateByProgId(progId);
    const auto dispatch = Query<IDispatch>(object, IID_IDispatch);
    auto site = Query<IDispatch>(object, DIID__docQuireSite);
    return std::make_shared<Document>(std::move(object), dispatch.Get(), std::move(site));
}

IUnknown* DocumentObject(const platform::UserDocument& document) {
    const auto* ours = dynamic_cast<const Document*>(&document);
    return ours ? ours->Unknown() : nullptr;
}

}  // namespace comhost
