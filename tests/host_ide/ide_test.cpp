/*
 * Tests the host environment in memory. The fixture puts its own registry and clipboard into
 * platform::Os(), and tests register in-process classes whose recording objects, like the event
 * sinks, append to one shared log. A test then acts on the Ide or on the objects reached through
 * Vbe() and compares the whole log, which checks the order of calls and also that no others were
 * made. ErrorOf turns a raised error into a number to compare. Failures in direct calls reach the
 * caller, while those during start-up or in event sinks are collected in EventFailures.
 */
#include "host/ide/ide.h"

#include <gtest/gtest.h>

#include <map>

#include "host/ide/clipboard.h"
#include "host/ide/registry_file.h"
#include "host/model/designer.h"
#include "host_ide/ide_fakes.h"
#include "platform/error.h"
#include "platform/services.h"

using ide_fakes::Log;
using ide_fakes::RecordingAddIn;
using ide_fakes::RecordingDocument;
using platform::Ref;
using platform::Variant;

namespace {

// Gives 0 when nothing was raised, so a missing error fails the comparison. Exceptions other than
// VbError pass through and fail the test themselves.
template <class F>
std::int32_t ErrorOf(F&& f) {
    try {
        f();
    } catch (const platform::VbError& e) {
        return e.Number();
    }
    return 0;
}

class IdeTest : public ::testing::Test {
  protected:
    // The services are copied before the body overwrites the two pointers; the other services stay
    // as they were.
    IdeTest() : saved_(platform::Os()) {
        platform::Os().registry = &registry;
        platform::Os().clipboard = &clipboard;
    }
    // The environment goes first, while the fixture's registry and clipboard are still installed,
    // because its destructor may shut down and call add-ins. The previous services come back after
    // that.
    ~IdeTest() override {
        ide.reset();
        platform::Os() = saved_;
    }

    // Writes the two values the host reads for an entry. Nothing is created here, so an entry
    // without a registered class can be listed but not connected.
    void AddEntry(const std::string& progId, std::uint32_t loadBehavior) {
        platform::RegistryValue v;
        v.kind = platform::RegistryValue::Kind::DWord;
        v.number = loadBehavior;
        auto key = std::string(host::kAddInsKey) + "\\" + progId;
        registry.SetValue(key, "LoadBehavior", v);
        platform::RegistryValue name;
        name.text = progId + " name";
        registry.SetValue(key, "FriendlyName", name);
    }
    // progId is created in-process as a recording add-in.
    void RegisterAddIn(const std::string& progId) {
        // The factory runs later, when the host creates the object, so progId is captured by
        // value.
        ide->RegisterClass(progId, [this, progId] {
            auto a = std::make_shared<RecordingAddIn>(progId, log);
            // The map holds a weak pointer, so the test can see when the host has released the
            // add-in.
            created[progId] = a;
            return a;
        });
    }
    void RegisterDocument(const std::string& progId) {
        ide->RegisterClass(progId, [this] { return std::make_shared<RecordingDocument>(log); });
    }
    // Item raises for an unknown ProgID, so a missing entry shows as an error and not as a null
    // result.
    Ref<host::IdeAddIn> Entry(const char* progId) {
        return std::dynamic_pointer_cast<host::IdeAddIn>(
            ide->Vbe()->Addins()->Item(Variant(progId)));
    }
    // The new document comes back through doc, and the window is the return value. Caption and key
    // are the same for all callers.
    Ref<platform::Window> NewToolWindow(const Ref<platform::AddIn>& owner, const char* progId,
                                        Ref<platform::Object>& doc) {
        return ide->Vbe()->GetWindows()->CreateToolWindow(owner, progId, "Caption", "key", doc);
    }

    // The registry, clipboard and log are declared before ide, so they outlive it even when
    // members are destroyed in the default order.
    host::MemoryRegistry registry;
    host::Clipboard clipboard;
    Log log;
    std::map<std::string, std::weak_ptr<RecordingAddIn>> created;
    // This initializer runs before the constructor body installs the fixture's services. Entries
    // added later by a test still appear, because the add-in list is not fixed at construction.
    std::unique_ptr<host::Ide> ide =
        std::make_unique<host::Ide>(host::Ide::Options{std::filesystem::path()});

  private:
    platform::Services saved_;
};

// ---------------------------------------------------------------------------------------
// Add-in list and connection

TEST_F(IdeTest, AddInListFollowsTheRegistry) {
    // Added in reverse order, to show that the list is sorted by ProgID: A.Addin becomes item 1
    // although it was written second.
    AddEntry("B.Addin", 0);
    AddEntry("A.Addin", 0);
    auto addIns = ide->Vbe()->Addins();
    ASSERT_EQ(addIns->Count(), 2);
    auto first = addIns->Item(Variant(std::int32_t{1}));
    EXPECT_EQ(first->ProgId(), "A.Addin");
    // Lookup by name ignores case.
    EXPECT_EQ(addIns->Item(Variant("b.addin"))->ProgId(), "B.Addin");
    EXPECT_EQ(std::dynamic_pointer_cast<host::IdeAddIn>(first)->FriendlyName(), "A.Addin name");
    EXPECT_EQ(ErrorOf([&] { addIns->Item(Variant("C.Addin")); }),
              platform::kErrSubscriptOutOfRange);
    EXPECT_EQ(ErrorOf([&] { addIns->Item(Variant(std::int32_t{3})); }),
              platform::kErrSubscriptOutOfRange);

    // A new registration shows after Update; the entries already known stay the same objects.
    AddEntry("0.Addin", 0);
    EXPECT_EQ(addIns->Count(), 2);
    addIns->Update();
    ASSERT_EQ(addIns->Count(), 3);
    // "0" sorts before "A", so A.Addin moves from position 1 to 2. A position can change after
    // Update, but the object found by ProgID does not.
    EXPECT_EQ(addIns->Item(Variant(std::int32_t{1}))->ProgId(), "0.Addin");
    EXPECT_EQ(addIns->Item(Variant("A.Addin")), first);
}

TEST_F(IdeTest, AnEntryIsConnectedOnlyOnceOnConnectionHasReturned) {
    AddEntry("A.Addin", 0);
    RegisterAddIn("A.Addin");
    auto entry = Entry("A.Addin");

    // Connecting through the entry passes mode 0 to OnConnection, and disconnecting through it
    // passes mode 1 to OnDisconnection, as the log at the end shows.
    entry->SetConnect(true);
    auto addIn = created["A.Addin"].lock();
    ASSERT_TRUE(addIn);
    // The flag was read from inside OnConnection, so an add-in asking its own entry at that moment
    // is told it is not yet connected.
    EXPECT_FALSE(addIn->connectedDuringOnConnection);
    EXPECT_TRUE(entry->Connect());
    EXPECT_EQ(entry->AddInObject(), addIn);
    entry->SetConnect(true);  // already connected: nothing happens

    entry->SetConnect(false);
    EXPECT_FALSE(entry->Connect());
    EXPECT_FALSE(entry->AddInObject());
    // The test's own strong reference has to go first, or the weak pointer could not expire
    // whatever the host did.
    addIn.reset();
    EXPECT_TRUE(created["A.Addin"].expired());  // the host let go of it
    EXPECT_EQ(log, (Log{"A.Addin OnConnection 0", "A.Addin OnDisconnection 1"}));
}

TEST_F(IdeTest, AFailedConnectionReachesTheCallerAndLeavesTheEntryUnconnected) {
    AddEntry("A.Addin", 0);
    ide->RegisterClass("A.Addin", [this] {
        auto a = std::make_shared<RecordingAddIn>("A.Addin", log);
        // The error is raised from inside OnConnection, after the object was created and the call
        // logged, so this is a failure halfway through connecting.
        a->onConnection = [](auto&, auto&) { platform::Raise(platform::kErrPermissionDenied); };
        return a;
    });
    EXPECT_EQ(ErrorOf([&] { ide->ConnectAddIn("A.Addin", platform::kConnectCommandLine); }),
              platform::kErrPermissionDenied);
    EXPECT_FALSE(Entry("A.Addin")->Connect());

    // Neither an object that is no add-in nor an unregistered entry connects.
    AddEntry("Doc.Addin", 0);
    RegisterDocument("Doc.Addin");
    // The class can be created, but the object lacks the add-in interface; the caller gets the
    // same error as for a class that cannot be created.
    EXPECT_EQ(ErrorOf([&] { ide->ConnectAddIn("Doc.Addin", platform::kConnectAfterStartup); }),
              platform::kErrCannotCreateObject);
    EXPECT_EQ(ErrorOf([&] { ide->ConnectAddIn("None.Addin", platform::kConnectAfterStartup); }),
              platform::kErrSubscriptOutOfRange);
}

TEST_F(IdeTest, StartupConnectsTheStartupEntriesThenCompletesTheStartup) {
    AddEntry("A.Addin", 1);
    AddEntry("B.Addin", 0);
    AddEntry("C.Addin", 1);  // not creatable
    AddEntry("D.Addin", 3);
    RegisterAddIn("A.Addin");
    RegisterAddIn("B.Addin");
    RegisterAddIn("D.Addin");

    // Entries with load behaviour 1 or 3 are connected and the one with 0 is left alone.
    // Completion is a second pass, after the last connection, so an add-in can count on the others
    // being connected by then.
    ide->Startup();
    EXPECT_EQ(log, (Log{"A.Addin OnConnection 1", "D.Addin OnConnection 1",
                        "A.Addin OnStartupComplete", "D.Addin OnStartupComplete"}));
    // Start-up does not stop at C.Addin: the failure is recorded under its ProgID and event, and
    // D.Addin, which follows it, still connects.
    ASSERT_EQ(ide->EventFailures().size(), 1u);
    EXPECT_EQ(ide->EventFailures()[0].event, "C.Addin.OnConnection");
    EXPECT_EQ(ide->EventFailures()[0].number, platform::kErrCannotCreateObject);
    EXPECT_EQ(Entry("A.Addin")->ConnectMode(), platform::kConnectStartup);

    // Start-up is over: mode 1 is no longer the host's to give.
    EXPECT_EQ(ErrorOf([&] { ide->ConnectAddIn("B.Addin", platform::kConnectStartup); }),
              platform::kErrInvalidProcedureCall);
}

TEST_F(IdeTest, ShutdownNotifiesThenDisconnectsThenClosesTheWindows) {
    AddEntry("A.Addin", 0);
    RegisterAddIn("A.Addin");
    RegisterDocument("Doc.Class");
    auto entry = ide->ConnectAddIn("A.Addin", platform::kConnectAfterStartup);
    Ref<platform::Object> doc;
    auto window = NewToolWindow(entry, "Doc.Class", doc);

    ide->Shutdown();
    // The document is terminated last, so the add-in's window still exists during both of its
    // shutdown calls. OnDisconnection gets mode 0 here, against 1 when an entry is disconnected
    // through SetConnect.
    EXPECT_EQ(log, (Log{"A.Addin OnConnection 0", "Initialize", "A.Addin OnBeginShutdown",
                        "A.Addin OnDisconnection 0", "Terminate"}));
    // The test still holds the window object, but it is cut off from the environment and raises
    // instead of answering.
    EXPECT_EQ(ErrorOf([&] { window->Visible(); }), platform::kErrAutomation);
    ide.reset();
    EXPECT_EQ(log.size(), 5u);  // the destructor does not shut down a second time
}

TEST_F(IdeTest, TheRootObjectRaisesOnceTheEnvironmentIsGone) {
    // This reference keeps the root object alive past the environment, so it has to notice that
    // its host is gone.
    auto vbe = ide->Vbe();
    ide.reset();
    EXPECT_EQ(ErrorOf([&] { vbe->Addins(); }), platform::kErrAutomation);
    EXPECT_EQ(ErrorOf([&] { vbe->SelectedVBComponent(); }), platform::kErrAutomation);
}

// ---------------------------------------------------------------------------------------
// Tool windows

TEST_F(IdeTest, AToolWindowHostsANewInitialisedDocumentAndStartsHidden) {
    AddEntry("A.Addin", 0);
    RegisterDocument("Doc.Class");
    auto owner = Entry("A.Addin");
    Ref<platform::Object> doc;
    auto window = NewToolWindow(owner, "Doc.Class", doc);

    ASSERT_TRUE(doc);
    // Initialize has already run when CreateToolWindow returns, so the caller receives a document
    // that is ready to use.
    EXPECT_EQ(log, Log{"Initialize"});
    EXPECT_FALSE(window->Visible());
    EXPECT_EQ(window->Caption(), "Caption");
    auto hosted = std::dynamic_pointer_cast<host::IdeWindow>(window);
    EXPECT_EQ(hosted->Document(), doc);
    EXPECT_EQ(hosted->OwnerProgId(), "A.Addin");
    EXPECT_EQ(ide->Vbe()->GetWindows()->Count(), 1);

    hosted->Focus();
    // Closing terminates the document although doc still refers to it; termination does not wait
    // for the last reference.
    window->Close();
    EXPECT_EQ(log, (Log{"Initialize", "EnterFocus", "Terminate"}));
    EXPECT_EQ(ide->Vbe()->GetWindows()->Count(), 0);
    EXPECT_EQ(ErrorOf([&] { window->SetVisible(true); }), platform::kErrAutomation);
}

TEST_F(IdeTest, AToolWindowThatCannotBeMadeHandsBackNoDocument) {
    AddEntry("A.Addin", 0);
    // A class that can be created but is no user document, for the third case below.
    RegisterAddIn("Addin.NotADocument");
    auto owner = Entry("A.Addin");
    struct Case {
        Ref<platform::AddIn> owner;
        const char* progId;
        std::int32_t error;
    } cases[] = {
        {nullptr, "Doc.Class", platform::kErrInvalidProcedureCall},
        {owner, "Unknown.Class", platform::kErrCannotCreateObject},
        {owner, "Addin.NotADocument", platform::kErrInvalidProcedureCall},
    };
    // Doc.Class is not registered in this test, yet the first case expects an invalid call and not
    // a creation error: the missing owner is reported first.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.progId);
        Ref<platform::Object> doc;
        EXPECT_EQ(ErrorOf([&] { NewToolWindow(c.owner, c.progId, doc); }), c.error);
        EXPECT_FALSE(doc);
    }
    // A failed attempt leaves no half-made window in the collection.
    EXPECT_EQ(ide->Vbe()->GetWindows()->Count(), 0);
}

TEST_F(IdeTest, UnloadingAnAddInHidesTheWindowsItOwnsButKeepsThem) {
    AddEntry("A.Addin", 0);
    RegisterAddIn("A.Addin");
    RegisterDocument("Doc.Class");
    auto entry = ide->ConnectAddIn("A.Addin", platform::kConnectAfterStartup);
    Ref<platform::Object> doc;
    auto window = NewToolWindow(entry, "Doc.Class", doc);
    // The window starts hidden, so it must be shown first for the later check to mean anything.
    window->SetVisible(true);

    ide->DisconnectAddIn("A.Addin");
    EXPECT_FALSE(window->Visible());
    // The window stays in the list, unlike at shutdown, where it is closed.
    EXPECT_EQ(ide->ToolWindows().size(), 1u);
}

// ---------------------------------------------------------------------------------------
// Events

struct EventLog : platform::ProjectsEventsSink,
                  platform::ComponentsEventsSink,
                  platform::ControlsEventsSink {
    // Sinks are advised by plain pointer, so they must outlive their subscriptions; the tests
    // declare them before the subscriptions, which are therefore destroyed first.
    EventLog(std::string name, Log& log, Ref<platform::VBE> vbe)
        : name_(std::move(name)), log_(log), vbe_(std::move(vbe)) {}

    // Logs the selection as it stands during the event, with "-" for none, which shows whether the
    // host changed its state before or after notifying.
    void ItemRemoved(const Ref<platform::VBProject>& p) override {
        auto selected = vbe_->SelectedVBComponent();
        Add("project removed " + p->Name() + " (selected " + (selected ? selected->Name() : "-") +
            ")");
    }
    // Reads the selection without a null check, relying on the host having set it before firing
    // this event.
    void ItemSelected(const Ref<platform::VBComponent>& c) override {
        Add("selected " + c->Name() + " (selected " + vbe_->SelectedVBComponent()->Name() + ")");
    }
    void ItemActivated(const Ref<platform::VBComponent>& c) override {
        Add("activated " + c->Name());
    }
    void ItemAdded(const Ref<platform::VBControl>& c) override {
        Add("control added " + c->GetProperties()->Item("Name")->Value().ToString());
    }
    // An old index of -1 stands for a control outside a control array, as in "CommandButton1(-1)"
    // below.
    void ItemRenamed(const Ref<platform::VBControl>& c, const std::string& oldName,
                     std::int32_t oldIndex) override {
        Add("control renamed " + oldName + "(" + std::to_string(oldIndex) + ") to " +
            c->GetProperties()->Item("Name")->Value().ToString());
    }
    // Declaring one overload hides the same-named ones of the other base classes; the using lines
    // below bring those back into view.
    void ItemRemoved(const Ref<platform::VBControl>&) override { Add("control removed"); }
    using platform::ComponentsEventsSink::ItemRemoved;
    using platform::ProjectsEventsSink::ItemActivated;

    std::function<void()> fail;

  private:
    // Logs before failing, so a sink that raises still leaves proof that it was called.
    void Add(std::string what) {
        log_.push_back(name_ + ": " + what);
        if (fail) fail();
    }
    std::string name_;
    Log& log_;
    Ref<platform::VBE> vbe_;
};

TEST_F(IdeTest, SelectionActivationAndProjectRemovalFireTheirEvents) {
    auto project = ide->AddProject("Project1");
    auto form = project->AddForm("Form1", host::Designer::Create("Form1"));
    auto module = project->AddModule("Module1");
    auto other = ide->AddProject("Project2")->AddModule("Module2");

    EventLog all("all", log, ide->Vbe()), own("own", log, ide->Vbe());
    auto events = ide->Vbe()->GetEvents();
    // A null project covers the components of all projects, while the next source is limited to
    // Project1.
    auto allComponents = events->GetVBComponentsEvents(nullptr);
    auto ownComponents = events->GetVBComponentsEvents(project);
    auto projects = events->GetVBProjectsEvents();
    auto s1 = allComponents->Advise(&all);
    auto s2 = ownComponents->Advise(&own);
    auto s3 = projects->Advise(&all);

    ide->Select(form);
    ide->Activate(module);
    // Module2 belongs to Project2, so this selection reaches "all" and not "own".
    ide->Select(other);
    EXPECT_EQ(ide->Vbe()->SelectedVBComponent(), other);
    // Moves the selection back into Project1, so that removing the project has a selection to
    // clear. The log shows "-" in the removal event: it was cleared beforehand, without a
    // selection event.
    ide->Select(module);
    ide->RemoveProject(project);
    EXPECT_EQ(log, (Log{"all: selected Form1 (selected Form1)",
                        "own: selected Form1 (selected Form1)", "all: activated Module1",
                        "own: activated Module1", "all: selected Module2 (selected Module2)",
                        "all: selected Module1 (selected Module1)",
                        "own: selected Module1 (selected Module1)",
                        "all: project removed Project1 (selected -)"}));
    EXPECT_FALSE(ide->Vbe()->SelectedVBComponent());
    EXPECT_EQ(ErrorOf([&] { ide->Select(form); }), platform::kErrInvalidProcedureCall);
}

TEST_F(IdeTest, ADesignersControlEventsReachTheSourcesThatCoverIt) {
    auto project = ide->AddProject("Project1");
    auto designer = host::Designer::Create("Form1");
    auto form = project->AddForm("Form1", designer);
    auto otherDesigner = host::Designer::Create("Form2");
    ide->AddProject("Project2")->AddForm("Form2", otherDesigner);

    EventLog all("all", log, ide->Vbe()), own("own", log, ide->Vbe()),
        other("other", log, ide->Vbe());
    auto events = ide->Vbe()->GetEvents();
    // Three scopes: no filter, one project, and one designer. Form2 lies outside the second and
    // Form1 outside the third.
    auto allControls = events->GetVBControlsEvents(nullptr, nullptr);
    auto ownControls = events->GetVBControlsEvents(project, nullptr);
    auto otherControls = events->GetVBControlsEvents(nullptr, otherDesigner);
    auto s1 = allControls->Advise(&all);
    auto s2 = ownControls->Advise(&own);
    auto s3 = otherControls->Advise(&other);

    auto controls = designer->Controls();
    auto button = controls->Add("VB.CommandButton", nullptr, false);
    // Setting the Name property is what fires the rename; the sink gets the old name, and the
    // control already answers with the new one.
    button->GetProperties()->Item("Name")->SetValue(Variant("cmdGo"));
    controls->Remove(button);
    EXPECT_EQ(log, (Log{"all: control added CommandButton1", "own: control added CommandButton1",
                        "all: control renamed CommandButton1(-1) to cmdGo",
                        "own: control renamed CommandButton1(-1) to cmdGo", "all: control removed",
                        "own: control removed"}));

    log.clear();
    otherDesigner->Controls()->Add("VB.Label", nullptr, false);
    EXPECT_EQ(log, (Log{"all: control added Label1", "other: control added Label1"}));

    // A removed project's designers are no longer the environment's.
    log.clear();
    ide->RemoveProject(project);
    // The designer still works and the subscriptions are still held, but not even the unfiltered
    // source hears of the new control.
    controls->Add("VB.Label", nullptr, false);
    EXPECT_TRUE(log.empty());
}

TEST_F(IdeTest, AFailingSinkIsRecordedAndTheOthersStillRun) {
    auto form = ide->AddProject("Project1")->AddModule("Module1");
    EventLog failing("failing", log, ide->Vbe()), next("next", log, ide->Vbe());
    failing.fail = [] { platform::Raise(platform::kErrObjectVariableNotSet); };
    auto source = ide->Vbe()->GetEvents()->GetVBComponentsEvents(nullptr);
    // Sinks are called in the order they were advised, so the failing one runs first and puts the
    // other at risk.
    auto s1 = source->Advise(&failing);
    auto s2 = source->Advise(&next);

    ide->Select(form);  // does not raise
    EXPECT_EQ(log, (Log{"failing: selected Module1 (selected Module1)",
                        "next: selected Module1 (selected Module1)"}));
    ASSERT_EQ(ide->EventFailures().size(), 1u);
    EXPECT_EQ(ide->EventFailures()[0].event, "VBComponentsEvents.ItemSelected");
    EXPECT_EQ(ide->EventFailures()[0].number, platform::kErrObjectVariableNotSet);
    // An error raised by number alone carries that number's standard description into the record.
    EXPECT_EQ(ide->EventFailures()[0].description,
              platform::StandardDescription(platform::kErrObjectVariableNotSet));
}

// ---------------------------------------------------------------------------------------
// Command bars

std::vector<std::uint8_t> TinyBitmap() {
    // A 1 x 1, 24-bit .bmp: file header, info header, one padded pixel.
    std::vector<std::uint8_t> b(58, 0);
    // Fields are little-endian and below 256, so the low byte is enough. The size is 14 + 40 + 4 =
    // 58, since the 3-byte pixel is padded to 4, and the pixel data starts at 14 + 40 = 54.
    b[0] = 'B', b[1] = 'M', b[2] = 58, b[10] = 54, b[14] = 40, b[18] = 1, b[22] = 1, b[26] = 1,
    b[28] = 24;
    return b;
}

TEST_F(IdeTest, ButtonsAreAddedBeforeAPositionOrAtTheEnd) {
    auto bars = ide->Vbe()->GetCommandBars();
    auto bar = bars->Item(Variant(std::int32_t{2}));
    EXPECT_EQ(bar->Name(), "Standard");
    EXPECT_EQ(bars->Item(Variant("standard")), bar);
    EXPECT_EQ(ErrorOf([&] { bars->Item(Variant(std::int32_t{99})); }),
              platform::kErrSubscriptOutOfRange);

    auto controls = bar->Controls();
    const std::int32_t n = controls->Count();
    // Item(n) and the insertion before it need existing controls on the bar.
    ASSERT_GE(n, 2);
    auto last = controls->Item(n);
    // The new control takes position n and pushes the old one up: with n = 5, it becomes number 5,
    // the former fifth is number 6, and the count is 6.
    auto added = controls->Add(Variant(std::int16_t{1}), {}, {}, Variant(n), {});
    EXPECT_EQ(controls->Count(), n + 1);
    EXPECT_EQ(controls->Item(n), added);
    EXPECT_EQ(controls->Item(n + 1), last);
    EXPECT_EQ(added->Caption(), "");
    auto atEnd = controls->Add({}, {}, {}, {}, {});
    EXPECT_EQ(controls->Item(n + 2), atEnd);

    // The bar now holds n + 2 controls, so 0 lies below the range and n + 4 beyond even the place
    // after the last. The third case has a valid position but a type that is refused.
    for (auto [type, before] : {std::pair{1, 0}, {1, n + 4}, {10, 1}}) {
        SCOPED_TRACE(std::to_string(type) + " before " + std::to_string(before));
        EXPECT_EQ(ErrorOf([&] {
                      controls->Add(Variant(std::int32_t{type}), {}, {}, Variant(before), {});
                  }),
                  platform::kErrInvalidProcedureCall);
    }
    // Refused calls add nothing.
    EXPECT_EQ(controls->Count(), n + 2);
}

TEST_F(IdeTest, PasteFaceTakesTheClipboardBitmapOrFailsAsOfficeDoes) {
    auto controls = ide->Vbe()->GetCommandBars()->Item(Variant(std::int32_t{2}))->Controls();
    auto button = controls->Add({}, {}, {}, {}, {});
    auto hosted = std::dynamic_pointer_cast<host::IdeButton>(button);

    // The code exceeds the signed 32-bit range, so it is cast to the negative number that VbError
    // reports.
    const std::int32_t kFailed = static_cast<std::int32_t>(0x80004005u);
    clipboard.SetData("Text", {'h', 'i'});
    EXPECT_EQ(ErrorOf([&] { button->Invoke("PasteFace", platform::CallKind::Method, {}); }),
              kFailed);
    // The right format name and signature are not enough: four bytes cannot hold the headers, so
    // the paste fails just as it does with text.
    clipboard.SetData("Bitmap", {'B', 'M', 0, 0});
    EXPECT_EQ(ErrorOf([&] { button->Invoke("PasteFace", platform::CallKind::Method, {}); }),
              kFailed);
    EXPECT_TRUE(hosted->Face().empty());

    clipboard.SetData("Bitmap", TinyBitmap());
    // Method names are matched without regard to case, and the face keeps the bitmap's bytes
    // unchanged.
    button->Invoke("pasteface", platform::CallKind::Method, {});
    EXPECT_EQ(hosted->Face(), TinyBitmap());
}

TEST(HostClipboard, ContentsReadBeforeAreWhatRestoreGivesBack) {
    host::Clipboard clipboard;
    const platform::ClipboardContents empty = clipboard.Contents();
    EXPECT_TRUE(empty.formats.empty());
    clipboard.SetData("Text", {'h', 'i'});
    const platform::ClipboardContents text = clipboard.Contents();

    clipboard.SetData("Bitmap", TinyBitmap());
    // Restore replaces the contents and does not merge them, so the bitmap set in between is gone.
    clipboard.Restore(text);
    EXPECT_EQ(clipboard.Format(), "Text");
    EXPECT_EQ(clipboard.GetData("Text"), (std::vector<std::uint8_t>{'h', 'i'}));
    EXPECT_FALSE(clipboard.GetData("Bitmap"));

    // Restoring a snapshot of an empty clipboard empties it again.
    clipboard.Restore(empty);
    EXPECT_EQ(clipboard.Format(), "");
    EXPECT_FALSE(clipboard.GetData("Text"));
}

struct ClickLog : platform::CommandBarEventsSink {
    void Click(const Ref<platform::Object>& control, bool& handled, bool& cancel) override {
        clicked.push_back(control);
        // Folds both flags into one value as they arrive, so false means that neither was set
        // before the sink ran.
        flags.push_back(handled || cancel);
    }
    std::vector<Ref<platform::Object>> clicked;
    std::vector<bool> flags;
};

TEST_F(IdeTest, AClickFiresTheButtonsOwnEventsUntilItIsDeleted) {
    auto controls = ide->Vbe()->GetCommandBars()->Item(Variant(std::int32_t{2}))->Controls();
    const std::int32_t n = controls->Count();
    auto first = controls->Add({}, {}, {}, {}, {});
    auto second = controls->Add({}, {}, {}, {}, {});
    ClickLog firstClicks, secondClicks;
    auto events = ide->Vbe()->GetEvents();
    // Each source is tied to one button, so a click on the first must not reach the second sink.
    auto s1 = events->GetCommandBarEvents(first)->Advise(&firstClicks);
    auto s2 = events->GetCommandBarEvents(second)->Advise(&secondClicks);

    ide->Click(first);
    ASSERT_EQ(firstClicks.clicked.size(), 1u);
    EXPECT_EQ(firstClicks.clicked[0], first);
    EXPECT_FALSE(firstClicks.flags[0]);
    EXPECT_TRUE(secondClicks.clicked.empty());

    // The buttons were at n + 1 and n + 2; deleting the first moves the second down to n + 1.
    first->Delete();
    EXPECT_EQ(controls->Count(), n + 1);
    EXPECT_EQ(controls->Item(n + 1), second);
    // The reference outlives the deletion, but using it raises. Clicking it raises too, and the
    // sink's count stays at 1.
    EXPECT_EQ(ErrorOf([&] { first->SetCaption("x"); }), static_cast<std::int32_t>(0x80004005u));
    EXPECT_EQ(ErrorOf([&] { ide->Click(first); }), platform::kErrInvalidProcedureCall);
    EXPECT_EQ(firstClicks.clicked.size(), 1u);
}

}  // namespace
