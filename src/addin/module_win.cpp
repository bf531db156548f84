// The COM in-process server QuireAdd.dll: its entry points and class factories, and the
// Win32 services the add-in uses. The Linux module's counterpart is module.cpp.
#include <ole2.h>
#include <windows.h>

#include <atomic>
#include <initializer_list>
#include <memory>

#include "addin/Connect.h"
#include "addin/modMain.h"
#include "addin/registration.h"
#include "com/QuireAdd_h.h"
#include "com/adaptors.h"
#include "com/dispatch.h"
#include "com/document/ole_document.h"
#include "com/extensibility.h"
#include "com/module_info.h"
#include "com/unknown.h"
#include "com/win32_services.h"
#include "navigator/docQuire.h"
#include "platform/module.h"

namespace {

// Counts LockServer calls and references to the class factories together; atomic, so calls from
// different threads lose no count.
std::atomic<long> gLocks{0};

// Message boxes belong to the IDE's main window, VBE.MainWindow.hWnd; none before the first
// connection or when the IDE does not say.
HWND IdeMainWindow() {
    try {
        IDispatch* vbe = com::DispatchOf(addin::gvbeInstance.get());
        if (!vbe) return nullptr;
        auto window = com::CallByName(vbe, "MainWindow", platform::CallKind::PropertyGet, {});
        IDispatch* main = com::DispatchOf(window.ToObject().get());
        if (!main) return nullptr;
        auto handle = com::CallByName(main, "hWnd", platform::CallKind::PropertyGet, {});
        // The handle arrives as a 32-bit number. Going through INT_PTR sign-extends it to pointer
        // size, as 64-bit Windows expects for window handles.
        return reinterpret_cast<HWND>(static_cast<INT_PTR>(handle.ToLong()));
    } catch (const platform::VbError&) {
        return nullptr;
    }
}

// The module's own services, for whatever the loading process has not installed.
void InstallServices() {
    com::InstallTypedAdaptors();
    // Static because Os() keeps plain pointers to them. They are built on the first call, and
    // later calls only fill slots that are empty. The registry comes first, since settings is
    // built on it.
    static com::Win32Registry registry;
    static com::Win32Settings settings(registry);
    // Given the function and not a handle, so the owner window can be looked up after a connection
    // has set gvbeInstance.
    static com::Win32MessageBox messageBox(IdeMainWindow);
    static com::Win32Clipboard clipboard;
    auto& os = platform::Os();
    if (!os.registry) os.registry = &registry;
    if (!os.settings) os.settings = &settings;
    if (!os.messageBox) os.messageBox = &messageBox;
    if (!os.clipboard) os.clipboard = &clipboard;
}

// What the container of the document drives it through: the user document's calls by name
// (the members of _docQuireSite).
class DocumentSite : public platform::Object {
  public:
    explicit DocumentSite(std::shared_ptr<navigator::docQuire> document)
        : document_(std::move(document)) {}

    /// A change of what the document shows, counted for Changes.
    void Changed() { ++changes_; }

    platform::Variant Invoke(std::string_view member, platform::CallKind kind,
                             std::span<platform::Variant> args) override {
        using platform::EqualsNoCase;
        using platform::Variant;
        // Must run in a branch before any args[i] is read, as nothing else checks the bounds.
        auto need = [&](std::size_t count) {
            if (args.size() != count) platform::Raise(platform::kErrWrongArguments);
        };
        // Everything except PropertyGet counts as a call, so the method names below accept
        // PropertyLet and PropertySet as well as Method.
        const bool get = kind == platform::CallKind::PropertyGet;
        if (EqualsNoCase(member, "Initialize") && !get) {
            need(0);
            Initialize();
        } else if (EqualsNoCase(member, "Terminate") && !get) {
            need(0);
            Terminate();
        } else if (EqualsNoCase(member, "EnterFocus") && !get) {
            need(0);
            document_->EnterFocus();
        } else if (EqualsNoCase(member, "Click") && !get) {
            need(2);
            document_->Click(args[0].ToString(), args[1].ToLong());
        } else if (EqualsNoCase(member, "ControlCount") && get) {
            need(0);
            return Variant(static_cast<std::int32_t>(document_->Controls().size()));
        } else if (EqualsNoCase(member, "ControlField") && get) {
            need(2);
            return Field(args[0].ToLong(), args[1].ToString());
        } else if (EqualsNoCase(member, "Changes") && get) {
            need(0);
            return Variant(changes_);
        } else {
            // A known name used with the wrong kind also lands here, for example ControlCount
            // called as a method.
            return platform::Object::Invoke(member, kind, args);
        }
        return {};
    }

    // The object runs Initialize when it is made and Terminate when it goes, as VB runs a
    // user document's; a container that asks for them as well gets each once.
    void Initialize() {
        if (initialized_) return;
        // Set before the call, so a request that comes in while the document is still initializing
        // is ignored, and an Initialize that throws is not run again.
        initialized_ = true;
        document_->Initialize();
    }
    void Terminate() {
        // Without an earlier Initialize nothing happens, so through this object the document never
        // gets a Terminate alone.
        if (!initialized_ || terminated_) return;
        terminated_ = true;
        document_->Terminate();
    }

  private:
    platform::Variant Field(std::int32_t position, const std::string& field) const {
        using platform::EqualsNoCase;
        using platform::Variant;
        // Each read asks the document again, so values are current, but a position is good only as
        // long as the list keeps its order.
        const auto controls = document_->Controls();
        // Positions count from 0: with 12 controls 0 to 11 are accepted, while -1 and 12 raise.
        if (position < 0 || static_cast<std::size_t>(position) >= controls.size())
            platform::Raise(platform::kErrSubscriptOutOfRange);
        const platform::ControlView& c = controls[static_cast<std::size_t>(position)];
        // The whole row is converted for each field read, then searched without regard to case; a
        // name not in it raises after the loop.
        const std::pair<const char*, Variant> fields[] = {
            {"Name", Variant(c.name)},
            {"Index", Variant(c.index)},
            {"Kind", Variant(static_cast<std::int32_t>(c.kind))},
            {"Container", Variant(c.container)},
            {"Left", Variant(c.left)},
            {"Top", Variant(c.top)},
            {"Width", Variant(c.width)},
            {"Height", Variant(c.height)},
            {"TabIndex", Variant(c.tabIndex)},
            {"Enabled", Variant(c.enabled)},
            {"Visible", Variant(c.visible)},
            {"Graphical", Variant(c.graphical)},
            {"Caption", Variant(c.caption)},
            {"ToolTip", Variant(c.toolTip)},
        };
        for (const auto& [name, value] : fields)
            if (EqualsNoCase(name, field)) return value;
        platform::Raise(platform::kErrInvalidProcedureCall);
    }

    std::shared_ptr<navigator::docQuire> document_;
    std::int32_t changes_ = 0;
    bool initialized_ = false;
    bool terminated_ = false;
};

// The picture of a graphical button of the navigator: icon 300 + its index, at its size.
HICON ButtonIcon(const platform::ControlView& control) {
    // Refused before the resource id is formed, so an index out of range cannot pick up some other
    // icon.
    if (control.index < 0 || control.index >= navigator::kButtonCount) return nullptr;
    // Without LR_SHARED the icon belongs to whoever receives it, to be freed with DestroyIcon.
    return static_cast<HICON>(LoadImageW(com::OwnModule(), MAKEINTRESOURCEW(300 + control.index),
                                         IMAGE_ICON, 16, 16, LR_DEFAULTCOLOR));
}

// The document object: _docQuire and the previous version of it, _docQuireSite, and the
// ActiveX document's interfaces, all parts of one object (one identity, one count).
class DocumentDispatch : public com::ObjectDispatch {
  public:
    explicit DocumentDispatch(const std::shared_ptr<navigator::docQuire>& document)
        : ObjectDispatch(document, com::OwnTypeInfo(DIID__docQuire)),
          site_(this, document),
          ole_(static_cast<IDispatch*>(this), *document, ButtonIcon, CLSID_docQuire,
               addin::kDocQuireMiscStatus) {
        SetClassInfo(com::OwnTypeInfo(CLSID_docQuire));
        document->SetChangeListener([this] {
            site_.Calls().Changed();
            ole_.Changed();
        });
        site_.Calls().Initialize();
    }
    ~DocumentDispatch() override {
        site_.Calls().Terminate();
        std::static_pointer_cast<navigator::docQuire>(Object())->SetChangeListener({});
    }

  protected:
    HRESULT QueryMore(REFIID iid, void** out) override {
        // The reference is taken on this object although the pointer given out is site_'s: both
        // share one count.
        if (IsEqualIID(iid, DIID__docQuireSite)) {
            AddRef();
            *out = static_cast<IDispatch*>(&site_);
            return S_OK;
        }
        // The previous interface id gets this object's own dispatch pointer, so old and new
        // clients reach the same calls by name. Ids unknown here are left to ole_.
        if (!IsEqualIID(iid, DIID__docQuirePrevious)) return ole_.Find(iid, out);
        AddRef();
        *out = static_cast<IDispatch*>(this);
        return S_OK;
    }

  private:
    // A second dispatch with its own set of names inside the same COM object. Queries other than
    // for its own id go to the owner, so a client gets the same IUnknown from either side, as
    // COM's identity rule demands.
    class Site : public com::ObjectDispatch {
      public:
        // The owner is still under construction here, so its address is stored and nothing is
        // called on it.
        Site(DocumentDispatch* owner, const std::shared_ptr<navigator::docQuire>& document)
            : ObjectDispatch(std::make_shared<DocumentSite>(document),
                             com::OwnTypeInfo(DIID__docQuireSite)),
              owner_(owner) {}
        // The cast holds because the constructor above always wraps a DocumentSite.
        DocumentSite& Calls() { return static_cast<DocumentSite&>(*Object()); }
        HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
            if (out && IsEqualIID(iid, DIID__docQuireSite)) {
                AddRef();
                *out = static_cast<IDispatch*>(this);
                return S_OK;
            }
            return owner_->QueryInterface(iid, out);
        }
        // Site is a member and not a heap object, so it must not live by a count of its own; a
        // reference to it keeps the whole owner alive.
        ULONG STDMETHODCALLTYPE AddRef() override { return owner_->AddRef(); }
        ULONG STDMETHODCALLTYPE Release() override { return owner_->Release(); }

      private:
        // A plain pointer is enough, since the owner contains this object. A counted one would
        // form a cycle and neither would ever go.
        DocumentDispatch* owner_;
    };
    Site site_;
    com::document::OleDocument ole_;
};

IUnknown* NewConnect() {
    IUnknown* connect = com::NewExtensibilityDispatch(std::make_shared<addin::Connect>(),
                                                      com::OwnTypeInfo(DIID__Connect));
    // An ObjectDispatch under its IDispatch: it names its class as the document does.
    static_cast<com::ObjectDispatch*>(static_cast<IDispatch*>(connect))
        ->SetClassInfo(com::OwnTypeInfo(CLSID_Connect));
    return connect;
}

IUnknown* NewDocument() {
    return new DocumentDispatch(std::make_shared<navigator::docQuire>());
}

class ClassFactory : public IClassFactory {
  public:
    explicit ClassFactory(IUnknown* (*create)()) : create_(create) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, IID_IClassFactory))
            return E_NOINTERFACE;
        *out = static_cast<IClassFactory*>(this);
        AddRef();
        return S_OK;
    }
    // The factories live as long as the module; a host's reference to one is a lock.
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++gLocks); }
    ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(--gLocks); }

    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        try {
            InstallServices();
            return com::Ptr<IUnknown>::Adopt(create_())->QueryInterface(iid, out);
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        } catch (...) {
            return E_FAIL;
        }
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
        lock ? ++gLocks : --gLocks;
        return S_OK;
    }

  private:
    IUnknown* (*create_)();
};

// The static winpthreads library times its waits with GetTickCount64, which Windows XP lacks
// (its kernel32 would refuse to load the DLL). This import slot, defined here, takes the
// place of kernel32's: the system's function where there is one, else XP's 32-bit count
// carried across its wrap every 49.7 days.
ULONGLONG WINAPI TickCount64() {
    // Looked up at each call, not kept in a guarded static: the guard itself may wait.
    using Function = ULONGLONG(WINAPI*)();
    const auto system = reinterpret_cast<Function>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetTickCount64")));
    if (system) return system();
    static std::atomic<ULONGLONG> last{0};  // constant-initialised: no guard
    ULONGLONG seen = last.load();
    for (;;) {
        const DWORD now = GetTickCount();
        ULONGLONG value = (seen & ~0xFFFFFFFFull) | now;
        if (now < static_cast<DWORD>(seen)) value += 0x100000000ull;
        if (last.compare_exchange_weak(seen, value)) return value;
    }
}

}  // namespace

// The name the linker gives kernel32's import slot for GetTickCount64, written out.
extern "C" ULONGLONG(WINAPI* const gTickCount64Import)() __asm__("__imp__GetTickCount64@0") =
    TickCount64;

STDAPI DllRegisterServer() {
    try {
        // Regsvr32 brings no services of its own, so the registry has to be installed before
        // registration can write to it.
        InstallServices();
        addin::RegisterServer(com::OwnModulePath());
        return S_OK;
    } catch (...) {
        return platform::kSELFREG_E_CLASS;
    }
}

STDAPI DllUnregisterServer() {
    try {
        InstallServices();
        addin::UnregisterServer();
        return S_OK;
    } catch (...) {
        return platform::kSELFREG_E_CLASS;
    }
}

STDAPI DllGetClassObject(REFCLSID clsid, REFIID iid, void** out) {
    // Static, because releasing a factory only lowers gLocks and frees nothing.
    static ClassFactory connect(NewConnect), document(NewDocument);
    if (!out) return E_POINTER;
    *out = nullptr;
    // QueryInterface also takes the caller's reference, or leaves null and returns E_NOINTERFACE
    // for an id it does not offer.
    if (IsEqualCLSID(clsid, CLSID_Connect)) return connect.QueryInterface(iid, out);
    if (IsEqualCLSID(clsid, CLSID_docQuire)) return document.QueryInterface(iid, out);
    return CLASS_E_CLASSNOTAVAILABLE;
}

STDAPI DllCanUnloadNow() {
    // All three counts must be zero. A client holding just a factory has gLocks at 1, which gives
    // S_FALSE and keeps the DLL loaded.
    return com::LiveExports() == 0 && com::LiveObjects() == 0 && gLocks == 0 ? S_OK : S_FALSE;
}

extern "C" const platform::ModuleVersionInfo* DllGetVersionInfo() {
    // Static, so the pointer returned stays valid while the module is loaded; the caller only
    // borrows it.
    static const platform::ModuleVersionInfo info{addin::kFileVersion.data(), true};
    return &info;
}
