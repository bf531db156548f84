/*
 * Builds a complete design host in memory for a test and keeps handles to what the add-in does in
 * it. Constructing Env clears the add-in's globals, fills the registry and registers the class
 * factories before it builds the projects; nothing is connected until ConnectVia. The factories
 * then file each object they make in connects or docs, which a test reads together with the
 * recorded calls, the tool windows, the settings and the message boxes. The globals and the OS
 * services are shared by the whole process, so one Env should be gone before the next is built.
 */
#pragma once
// A design host environment for Connect: the host's real object model with a recording
// navigator document, the add-in list {Another.Addin, QuireAddin.Connect}, the fake OS
// services, and a project with a wizard form, a plain form and a code module.
#include <memory>
#include <optional>
#include <vector>

#include "addin/Connect.h"
#include "addin/modMain.h"
#include "host/ide/ide.h"
#include "host/ide/registry_file.h"
#include "host/model/designer.h"
#include "platform/error.h"
#include "support/fake_services.h"

namespace connect_env {

using platform::Ref;
using platform::Variant;

/// The navigator document as Connect sees it: only its calls by name, recorded.
class RecordingDocument : public platform::UserDocument {
  public:
    struct Call {
        std::string member;
        platform::CallKind kind;
        Variant value;  ///< the value passed
    };

    void Initialize() override { ++initialized; }
    void Terminate() override {}
    void EnterFocus() override {}
    std::vector<platform::ControlView> Controls() const override { return {}; }
    void Click(std::string_view, std::int32_t) override {}
    void SetChangeListener(std::function<void()>) override {}
    Variant Invoke(std::string_view member, platform::CallKind kind,
                   std::span<Variant> args) override {
        bool known = (member == "Enabled" && kind == platform::CallKind::PropertyLet) ||
                     (member == "CurrentWizard" && kind == platform::CallKind::PropertySet);
        // Any other member, or a wrong number of arguments, goes to the base class and leaves no
        // record, so calls holds just these two property writes.
        if (!known || args.size() != 1) return platform::Object::Invoke(member, kind, args);
        calls.push_back({std::string(member), kind, args[0]});
        return {};
    }

    /// The CurrentWizard calls' values, oldest first.
    std::vector<Ref<platform::Object>> Wizards() const {
        std::vector<Ref<platform::Object>> out;
        for (const auto& c : calls)
            if (c.member == "CurrentWizard") out.push_back(c.value.ToObject());
        return out;
    }
    /// Whether the last call was Enabled = False.
    bool LastCallDisabled() const {
        // Looks at the very last record: Enabled = False followed by a CurrentWizard call gives
        // false. The empty check must come first, as back() needs an element.
        return !calls.empty() && calls.back().member == "Enabled" && !calls.back().value.ToBool();
    }

    int initialized = 0;
    std::vector<Call> calls;
};

/// An add-in that only says yes: it holds an entry connected without being Connect.
class StubAddIn : public platform::Object, public platform::IDTExtensibility2 {
  public:
    void OnConnection(const Ref<platform::Object>&, int, const Ref<platform::Object>&,
                      std::vector<Variant>&) override {}
    void OnDisconnection(int, std::vector<Variant>&) override {}
    void OnStartupComplete(std::vector<Variant>&) override {}
};

inline constexpr const char* kConnectProgId = "QuireAddin.Connect";

class Env {
  public:
    struct Options {
        bool quireEntry = true;     ///< the add-in list holds QuireAddin.Connect
        bool documentClass = true;  ///< QuireAddin.docQuire can be created
    };

    explicit Env(Options options) {
        ResetGlobals();
        platform::Os().registry = &registry;
        AddEntry("Another.Addin");
        if (options.quireEntry) AddEntry(kConnectProgId);
        ide->RegisterClass(kConnectProgId, [this] {
            auto connect = std::make_shared<addin::Connect>();
            // Held weakly, so that a test can see by expired() whether the add-in object was
            // released.
            connects.push_back(connect);
            return connect;
        });
        if (options.documentClass)
            ide->RegisterClass("QuireAddin.docQuire", [this] {
                auto doc = std::make_shared<RecordingDocument>();
                // Held strongly, unlike the Connect objects: the recorded calls stay readable
                // after the host lets go of the document.
                docs.push_back(doc);
                return doc;
            });

        project = ide->AddProject("Project1");
        otherProject = ide->AddProject("Project2");
        designer = host::Designer::Create("frmWizard");
        designer->AddControl("VB.Label", "lblTitle", std::nullopt, nullptr);
        wizard = designer->AddControl(host::kWizardProgId, "Wizard1", std::nullopt, nullptr,
                                      {{"PageControl", Variant("Page")}});
        // A control array inside the wizard, Page(0) to Page(2), under the name that the wizard's
        // PageControl property gives.
        for (std::int32_t i = 0; i < 3; ++i)
            designer->AddControl(host::kPageProgId, "Page", i, wizard);
        wizardForm = project->AddForm("frmWizard", designer);
        plainForm = project->AddForm("frmPlain", host::Designer::Create("frmPlain"));
        module = project->AddModule("modMain");
    }
    Env() : Env(Options{}) {}
    ~Env() {
        // The host goes first, while the globals, the registry and the fake services are still
        // there for whatever its teardown runs; then the globals are cleared for the next test.
        ide.reset();
        ResetGlobals();
    }
    // The class factories capture this and Os() points at the registry member, so a copy would
    // share the first object's state.
    Env(const Env&) = delete;
    Env& operator=(const Env&) = delete;

    static void ResetGlobals() {
        addin::gvbeInstance.reset();
        addin::gwinToolWindow.reset();
        addin::gdocQuire.reset();
    }

    void AddEntry(const std::string& progId) {
        platform::RegistryValue never;
        never.kind = platform::RegistryValue::Kind::DWord;
        registry.SetValue(std::string(host::kAddInsKey) + "\\" + progId, "LoadBehavior", never);
    }

    /// Connects QuireAddin.Connect through the host; mode 1 also runs the host's start-up.
    Ref<addin::Connect> ConnectVia(int mode) {
        // The entry is dereferenced below, so the add-in must be in the list: not for use with
        // quireEntry = false.
        auto entry = ide->ConnectAddIn(kConnectProgId, mode);
        if (mode == platform::kConnectStartup) ide->Startup();
        // Null when the connected object is another class, such as StubAddIn. While the caller
        // holds the result, the matching weak pointer in connects cannot expire.
        return std::dynamic_pointer_cast<addin::Connect>(entry->AddInObject());
    }
    Ref<host::IdeAddIn> Entry(const char* progId) {
        return std::dynamic_pointer_cast<host::IdeAddIn>(
            ide->Vbe()->Addins()->Item(Variant(progId)));
    }
    Ref<platform::CommandBar> Bar2() {
        return ide->Vbe()->GetCommandBars()->Item(Variant(std::int32_t{2}));
    }
    // Counts every control on the bar, whoever added it, so compare the counts before and after a
    // step.
    std::int32_t ButtonCount() { return Bar2()->Controls()->Count(); }
    // The first document created, even after a reconnect has made a second; at() throws when there
    // is none, as with documentClass = false.
    RecordingDocument& Doc() { return *docs.at(0); }
    Ref<host::IdeWindow> Window() {
        auto windows = ide->ToolWindows();
        return windows.empty() ? nullptr : windows.front();
    }
    std::optional<std::string> DisplayOnConnect() {
        auto it = services.settings.values.find(
            {"Microsoft Visual Basic AddIns", "QuireAddin", "DisplayOnConnect"});
        // A missing setting gives nullopt, which keeps it distinct from one stored as an empty
        // string.
        if (it == services.settings.values.end()) return std::nullopt;
        return it->second;
    }
    void SetDisplayOnConnect(std::string value) {
        services.settings
            .values[{"Microsoft Visual Basic AddIns", "QuireAddin", "DisplayOnConnect"}] =
            std::move(value);
    }
    const std::vector<testing_support::ShownBox>& Boxes() { return services.messageBox.Shown(); }

    testing_support::FakeServices services;  // first in, last out: restores Os() as it was
    host::MemoryRegistry registry;
    std::vector<std::weak_ptr<addin::Connect>> connects;  // the host owns them
    std::vector<Ref<RecordingDocument>> docs;
    // Built before the constructor's body runs, so after the fake services are in place but before
    // Os() is given the registry and its entries.
    std::unique_ptr<host::Ide> ide =
        std::make_unique<host::Ide>(host::Ide::Options{std::filesystem::path()});
    Ref<host::IdeProject> project, otherProject;
    Ref<host::Designer> designer;
    Ref<host::ControlNode> wizard;
    Ref<host::IdeComponent> wizardForm, plainForm, module;
};

}  // namespace connect_env
