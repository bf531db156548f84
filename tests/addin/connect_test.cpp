/*
 * Checks the add-in's Connect object against a simulated host: what the connect modes do to
 * window, button and subscriptions, what disconnection stores and removes, how the button gets its
 * face through the clipboard, and which host events pass the selected form's wizard to the
 * document. Most tests build an Env, connect through the host or by calling OnConnection directly,
 * cause host actions, then compare recorded document calls, message boxes and event failures.
 * Window, document and environment live in the add-in's globals and can outlast a Connect object,
 * so several tests turn on what a previous connection left there.
 */
#include "addin/Connect.h"

#include <gtest/gtest.h>

#include "addin/modMain.h"
#include "connect_env.h"
#include "resources/resources.h"

using connect_env::Env;
using connect_env::Ref;
using connect_env::Variant;

namespace {

const std::string kNotSet = platform::StandardDescription(platform::kErrObjectVariableNotSet);

std::vector<Variant> NoCustom() {
    return {};
}

// Asks for all three sources, so a subscription made only in part counts as none.
bool Subscribed(addin::Connect& c) {
    return c.PrjHandler.Get() && c.CmpHandler.Get() && c.CtlHandler.Get();
}

// Gives expected values the element type of the list Wizards() returns, so that comparing the
// lists compares object identity.
Ref<platform::Object> AsObject(const Ref<host::ControlNode>& control) {
    return control;
}

// ---------------------------------------------------------------------------------------
// Connection

TEST(Connect, EachConnectModeCreatesTheWindowAndThenShowsItOrAddsTheButton) {
    struct Case {
        int mode;
        bool shown;
        int buttons;           // right after the connection
        int buttonsAtStartup;  // once the host's start-up is complete
    } cases[] = {
        {platform::kConnectAfterStartup, false, 1, 1},
        {platform::kConnectStartup, false, 0, 1},
        {platform::kConnectExternal, true, 0, 0},  // its own entry, present and unconnected
        {platform::kConnectCommandLine, false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        Env env;
        const std::int32_t before = env.ButtonCount();
        auto entry = env.ide->ConnectAddIn(connect_env::kConnectProgId, c.mode);
        EXPECT_EQ(env.ButtonCount(), before + c.buttons);
        // Start-up mode is why the table has two counts: 0 more buttons after the connection, 1
        // more after Startup(). The other rows skip this call, so their count must not move
        // between the two checks.
        if (c.mode == platform::kConnectStartup) env.ide->Startup();
        EXPECT_EQ(env.ButtonCount(), before + c.buttonsAtStartup);

        auto connect = std::dynamic_pointer_cast<addin::Connect>(entry->AddInObject());
        ASSERT_TRUE(connect);
        EXPECT_TRUE(Subscribed(*connect));
        ASSERT_EQ(env.ide->ToolWindows().size(), 1u);
        auto window = env.Window();
        EXPECT_EQ(window->OwnerProgId(), connect_env::kConnectProgId);
        EXPECT_EQ(window->Caption(), "QuireAddin");
        EXPECT_EQ(window->PositionKey(), "_Q_U_I_R_E_");
        EXPECT_EQ(window->Visible(), c.shown);
        // Showing the window goes together with a disabling call to the document, so both follow
        // the same column; a hidden window must not have caused one.
        EXPECT_EQ(env.Doc().LastCallDisabled(), c.shown);
        EXPECT_EQ(env.Doc().initialized, 1);
        EXPECT_EQ(addin::gwinToolWindow, window);
        EXPECT_EQ(addin::gdocQuire, window->Document());
        EXPECT_EQ(addin::gvbeInstance, env.ide->Vbe());
        EXPECT_TRUE(env.Boxes().empty());
    }
}

// With a null entry passed in and the add-in's own entry left out of the list, the window's owner
// can only come from the list itself, here its first entry.
TEST(Connect, ExternalConnectionWithoutItsOwnEntryUsesTheListsFirstEntry) {
    Env env({.quireEntry = false});
    auto connect = std::make_shared<addin::Connect>();
    auto custom = NoCustom();
    connect->OnConnection(env.ide->Vbe(), platform::kConnectExternal, nullptr, custom);

    ASSERT_TRUE(env.Window());
    EXPECT_EQ(env.Window()->OwnerProgId(), "Another.Addin");
    EXPECT_TRUE(env.Window()->Visible());
    EXPECT_TRUE(env.Doc().LastCallDisabled());
    EXPECT_TRUE(Subscribed(*connect));
    EXPECT_TRUE(env.Boxes().empty());
}

TEST(Connect, ExternalConnectionWhileItsEntryIsConnectedMakesNoWindowAndShowFails) {
    Env env;
    // Another instance holds the entry's connection.
    env.ide->RegisterClass(connect_env::kConnectProgId,
                           [] { return std::make_shared<connect_env::StubAddIn>(); });
    // The host now connects the stub, which takes the entry without making a window. The empty
    // window list below therefore speaks for the second object alone.
    env.ide->ConnectAddIn(connect_env::kConnectProgId, platform::kConnectAfterStartup);

    auto connect = std::make_shared<addin::Connect>();
    auto custom = NoCustom();
    connect->OnConnection(env.ide->Vbe(), platform::kConnectExternal, nullptr, custom);

    EXPECT_TRUE(env.ide->ToolWindows().empty());
    EXPECT_FALSE(addin::gwinToolWindow);
    // The missing window does not stop the subscriptions. The single box comes from the attempt to
    // show a window that was never set.
    EXPECT_TRUE(Subscribed(*connect));
    ASSERT_EQ(env.Boxes().size(), 1u);
    EXPECT_EQ(env.Boxes()[0].text, kNotSet);
    EXPECT_EQ(env.Boxes()[0].style, platform::vbOKOnly);
    EXPECT_EQ(env.Boxes()[0].title, "QuireAddin");
}

// An environment reached through IDispatch hands out a new Events object at each call, held
// by nothing but its caller.
class FreshEvents : public platform::Events {
  public:
    // Only this wrapper is short-lived. The event sources it returns are the real host's, so
    // events fired there still reach a subscriber.
    explicit FreshEvents(Ref<platform::Events> real) : real_(std::move(real)) {}
    Ref<platform::VBProjectsEvents> GetVBProjectsEvents() override {
        return real_->GetVBProjectsEvents();
    }
    Ref<platform::VBComponentsEvents> GetVBComponentsEvents(
        const Ref<platform::VBProject>& project) override {
        return real_->GetVBComponentsEvents(project);
    }
    Ref<platform::VBControlsEvents> GetVBControlsEvents(
        const Ref<platform::VBProject>& project, const Ref<platform::Object>& designer) override {
        return real_->GetVBControlsEvents(project, designer);
    }
    Ref<platform::CommandBarEvents> GetCommandBarEvents(
        const Ref<platform::CommandBarControl>& control) override {
        return real_->GetCommandBarEvents(control);
    }

  private:
    Ref<platform::Events> real_;
};

// Forwards to the real environment except in GetEvents(), which wraps the real Events anew at each
// call. A wrapper is destroyed with its caller's last reference, so a subscription must not depend
// on someone else keeping it.
class FreshEventsVbe : public platform::VBE {
  public:
    explicit FreshEventsVbe(Ref<platform::VBE> real) : real_(std::move(real)) {}
    std::string Version() override { return real_->Version(); }
    Ref<platform::AddIns> Addins() override { return real_->Addins(); }
    Ref<platform::Windows> GetWindows() override { return real_->GetWindows(); }
    Ref<platform::Events> GetEvents() override {
        return std::make_shared<FreshEvents>(real_->GetEvents());
    }
    Ref<platform::VBProjects> GetVBProjects() override { return real_->GetVBProjects(); }
    Ref<platform::VBComponent> SelectedVBComponent() override {
        return real_->SelectedVBComponent();
    }
    Ref<platform::CommandBars> GetCommandBars() override { return real_->GetCommandBars(); }

  private:
    Ref<platform::VBE> real_;
};

TEST(Connect, SubscribesThroughAnEventsObjectThatOnlyItHolds) {
    Env env;
    auto vbe = std::make_shared<FreshEventsVbe>(env.ide->Vbe());
    auto connect = std::make_shared<addin::Connect>();
    auto custom = NoCustom();
    // OnConnection is called directly so that the wrapping environment can be handed in. Command
    // line mode keeps the window hidden and adds no button, which leaves the subscriptions as the
    // subject.
    connect->OnConnection(vbe, platform::kConnectCommandLine, env.Entry("QuireAddin.Connect"),
                          custom);
    EXPECT_TRUE(env.Boxes().empty());
    EXPECT_TRUE(Subscribed(*connect));
    // The event is raised at the real host. Its arrival at the document shows that the
    // subscriptions work, beyond the handlers being set.
    env.ide->Select(env.wizardForm);
    EXPECT_EQ(env.Doc().Wizards(), std::vector<Ref<platform::Object>>{AsObject(env.wizard)});
    // Connected by hand, so disconnected by hand as well.
    connect->OnDisconnection(platform::kDisconnectHostShutdown, custom);
}

// The window global is already set by the first environment, so the second connection must show
// that window whatever its mode, even in the two modes that leave a new window hidden, and create
// none in its own environment.
TEST(Connect, AConnectionWhileAWindowExistsShowsItAndSubscribesAgain) {
    for (int mode : {0, 1, 2, 3}) {
        SCOPED_TRACE(mode);
        Env first;
        first.ConnectVia(platform::kConnectCommandLine);
        auto window = first.Window();
        ASSERT_TRUE(window);

        // Another environment connects a second instance: the window is the first one's.
        host::Ide second(host::Ide::Options{std::filesystem::path()});
        auto bar = second.Vbe()->GetCommandBars()->Item(Variant(std::int32_t{2}))->Controls();
        const std::int32_t before = bar->Count();
        auto connect = std::make_shared<addin::Connect>();
        auto custom = NoCustom();
        connect->OnConnection(second.Vbe(), mode, nullptr, custom);

        EXPECT_EQ(addin::gvbeInstance, second.Vbe());
        EXPECT_EQ(addin::gwinToolWindow, window);
        EXPECT_TRUE(window->Visible());
        EXPECT_TRUE(first.Doc().LastCallDisabled());
        // The button goes to the second environment's bar, because the connection replaced the
        // environment global. Start-up mode adds none here, since this host never runs Startup().
        EXPECT_EQ(bar->Count(), before + (mode == platform::kConnectAfterStartup ? 1 : 0));
        EXPECT_TRUE(Subscribed(*connect));
        EXPECT_TRUE(second.ToolWindows().empty());
        EXPECT_TRUE(first.Boxes().empty());
    }
}

// A connection that leaves no button (modes 2 and 3) keeps its window at disconnection; the
// next connection, a new object, tracks the selection in that window again.
TEST(Connect, AReconnectionToTheWindowLeftBehindTracksTheSelectedWizard) {
    for (int mode : {platform::kConnectExternal, platform::kConnectCommandLine}) {
        for (int again : {platform::kConnectAfterStartup, platform::kConnectExternal}) {
            SCOPED_TRACE(std::to_string(mode) + " then " + std::to_string(again));
            Env env;
            env.ConnectVia(mode);
            env.ide->DisconnectAddIn(connect_env::kConnectProgId);
            ASSERT_TRUE(addin::gwinToolWindow) << "the window stays";
            // Were the first object still alive and subscribed, its handlers could record calls of
            // their own, and the list compared below would no longer show the new object's work
            // alone.
            ASSERT_TRUE(env.connects.at(0).expired()) << "the host let the first object go";

            auto connect = env.ConnectVia(again);
            ASSERT_TRUE(connect);
            EXPECT_TRUE(env.Window()->Visible());
            // Drops what the reconnection itself recorded, so the list holds the three events that
            // follow. The plain form gives null, the wizard form its wizard, and the added control
            // the same wizard again, which it does because the window is visible.
            env.Doc().calls.clear();
            env.ide->Select(env.plainForm);
            env.ide->Select(env.wizardForm);
            env.designer->Controls()->Add("VB.CommandButton", nullptr, false);
            EXPECT_EQ(env.Doc().Wizards(),
                      (std::vector<Ref<platform::Object>>{nullptr, AsObject(env.wizard),
                                                          AsObject(env.wizard)}));
            EXPECT_TRUE(env.Boxes().empty());
        }
    }
}

TEST(Connect, AFailedWindowCreationReportsItAndLeavesNoWindowAndNoSubscription) {
    // Leaves the document class out, so making the window's document fails.
    Env env({.documentClass = false});
    const std::int32_t before = env.ButtonCount();
    auto connect = env.ConnectVia(platform::kConnectAfterStartup);

    ASSERT_EQ(env.Boxes().size(), 1u);
    EXPECT_EQ(env.Boxes()[0].text, platform::StandardDescription(platform::kErrCannotCreateObject));
    EXPECT_EQ(env.Boxes()[0].style, platform::vbOKOnly);
    EXPECT_EQ(env.Boxes()[0].title, "QuireAddin");
    EXPECT_FALSE(addin::gwinToolWindow);
    // The failure has to end the connection before its later steps: no project events are
    // subscribed, and the bar keeps its old count.
    EXPECT_FALSE(connect->PrjHandler.Get());
    EXPECT_EQ(env.ButtonCount(), before);
}

// ---------------------------------------------------------------------------------------
// Disconnection and the stored setting

TEST(Connect, DisconnectionStoresTheWindowsVisibilityOnlyWhenThereIsAButton) {
    // The button decides both results. With one, the visibility is stored as "1" or "0" and the
    // window goes; without one, nothing is stored and the window stays, even though it was shown.
    struct Case {
        int mode;
        bool show;
        std::optional<std::string> stored;
        bool windowKept;
    } cases[] = {
        {platform::kConnectAfterStartup, true, "1", false},
        {platform::kConnectAfterStartup, false, "0", false},
        {platform::kConnectCommandLine, true, std::nullopt, true},
        {platform::kConnectExternal, true, std::nullopt, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + (c.show ? " shown" : " hidden"));
        Env env;
        const std::int32_t before = env.ButtonCount();
        auto connect = env.ConnectVia(c.mode);
        if (c.show) connect->Show();
        // Otherwise the test's own reference would keep the object alive past the disconnection.
        connect.reset();
        env.ide->DisconnectAddIn(connect_env::kConnectProgId);

        EXPECT_EQ(env.DisplayOnConnect(), c.stored);
        EXPECT_EQ(static_cast<bool>(addin::gwinToolWindow), c.windowKept);
        EXPECT_EQ(env.ButtonCount(), before);
        EXPECT_TRUE(env.Boxes().empty());
    }
}

// The host closes its windows after the shutdown's disconnection: a window kept by a
// connection without a button goes then too, and the next host gets a window of its own.
TEST(Connect, AtTheHostsShutdownTheWindowGoesAlsoWithoutAButton) {
    for (int mode : {platform::kConnectExternal, platform::kConnectCommandLine}) {
        SCOPED_TRACE(mode);
        Env first;
        first.ConnectVia(mode);
        ASSERT_TRUE(first.Window());
        // Shutdown() rather than DisconnectAddIn(): a plain disconnection in these modes would
        // leave the window global set. The setting must stay absent all the same, because there
        // was no button.
        first.ide->Shutdown();
        EXPECT_FALSE(addin::gwinToolWindow);
        EXPECT_EQ(first.DisplayOnConnect(), std::nullopt);

        // A bare host without an Env, so the add-in and document classes have to be registered by
        // hand.
        host::Ide second(host::Ide::Options{std::filesystem::path()});
        second.RegisterClass(connect_env::kConnectProgId,
                             [] { return std::make_shared<addin::Connect>(); });
        auto doc = std::make_shared<connect_env::RecordingDocument>();
        second.RegisterClass("QuireAddin.docQuire", [doc] { return doc; });
        second.ConnectAddIn(connect_env::kConnectProgId, mode);
        ASSERT_EQ(second.ToolWindows().size(), 1u);
        EXPECT_EQ(addin::gwinToolWindow, second.ToolWindows()[0]);
        // Checked against the second host's own document, so a global still pointing at the first
        // one would show up.
        EXPECT_EQ(addin::gdocQuire, doc);
        EXPECT_EQ(second.ToolWindows()[0]->Visible(), mode == platform::kConnectExternal);
        EXPECT_TRUE(first.Boxes().empty());
        // Clears the window global again, as the first shutdown did, so the next round does not
        // start with this host's window.
        second.Shutdown();
    }
}

// The stored text must equal "1" as a whole. A trailing blank, a longer number or "True" leaves
// the window hidden, so the value is not converted before it is compared.
TEST(Connect, OnlyDisplayOnConnectExactlyOneShowsTheWindowWhenTheButtonIsAdded) {
    struct Case {
        std::optional<std::string> stored;
        bool shown;
    } cases[] = {
        {"1", true},   {"0", false},    {"1 ", false},
        {"11", false}, {"True", false}, {std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored.value_or("(absent)"));
        Env env;
        // The absent case must not write anything; an empty string would be a different state from
        // a missing setting.
        if (c.stored) env.SetDisplayOnConnect(*c.stored);
        env.ConnectVia(platform::kConnectAfterStartup);
        EXPECT_EQ(env.Window()->Visible(), c.shown);
        EXPECT_EQ(env.Doc().LastCallDisabled(), c.shown);
    }
}

// ---------------------------------------------------------------------------------------
// The command bar button

TEST(Connect, TheButtonGoesBeforeTheBarsLastControlWithItsCaptionAndTheBitmapAsFace) {
    Env env;
    // Gives the clipboard something to hold before the connection. This is also the first of the
    // two SetData calls counted at the end, so the add-in itself may make exactly one.
    env.services.clipboard.SetData("Text", {'m', 'i', 'n', 'e'});
    // Hidden on purpose: adding the button has to make the bar visible again.
    env.Bar2()->SetVisible(false);
    auto controls = env.Bar2()->Controls();
    const std::int32_t n = controls->Count();
    auto last = controls->Item(n);
    env.ConnectVia(platform::kConnectAfterStartup);

    EXPECT_TRUE(env.Bar2()->Visible());
    ASSERT_EQ(controls->Count(), n + 1);
    // Positions start at 1. On a bar of 5 controls the button takes position 5 and the former last
    // control moves to 6.
    EXPECT_EQ(controls->Item(n + 1), last);
    auto button = std::dynamic_pointer_cast<host::IdeButton>(controls->Item(n));
    EXPECT_EQ(button->Caption(), "QuireAddin Window");

    auto face = resources::LoadResPicture(101);
    std::vector<std::uint8_t> expected(face.begin(), face.end());
    // Without this, a picture that failed to load would equal a face that was never set, and the
    // comparison would prove nothing.
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(button->Face(), expected);
    EXPECT_EQ(env.services.clipboard.SetCount(), 2) << "the face went through the clipboard";
}

// A clipboard whose bitmaps come back spoilt when told to: the face cannot be pasted.
class SpoilingClipboard : public testing_support::MemoryClipboard {
  public:
    bool spoil = false;
    std::optional<std::vector<std::uint8_t>> GetData(std::string_view format) override {
        auto data = MemoryClipboard::GetData(format);
        // Cuts down only the returned copy. The stored bytes stay whole, so Contents() can still
        // show whether the add-in put the old data back.
        if (spoil && data && format == "Bitmap") data->assign({'B', 'M'});
        return data;
    }
};

TEST(Connect, TheClipboardGetsBackWhatItHeldAfterTheFaceIsPasted) {
    using Contents = std::vector<std::pair<std::string, std::vector<std::uint8_t>>>;
    // The bitmap row matters because the face uses the same format and overwrites the user's
    // picture. The empty row requires that the face does not stay behind, and the last row that
    // the contents return even when pasting throws.
    struct Case {
        const char* name;
        Contents before;
        bool spoil;
        std::size_t boxes;
    } cases[] = {
        {"text", {{"Text", {'m', 'i', 'n', 'e'}}}, false, 0},
        {"a bitmap of the user's", {{"Bitmap", {'B', 'M', 1, 2, 3}}}, false, 0},
        {"nothing", {}, false, 0},
        {"text, and the paste fails", {{"Text", {'m', 'i', 'n', 'e'}}}, true, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared before Env and so destroyed after it, since the operating system services hold
        // its address from the assignment below on.
        SpoilingClipboard clipboard;
        clipboard.spoil = c.spoil;
        for (const auto& [format, data] : c.before) clipboard.SetData(format, data);
        Env env;
        // Swapped in once Env exists and before the connection, so the paste goes through this
        // clipboard.
        platform::Os().clipboard = &clipboard;
        const std::int32_t n = env.ButtonCount();
        env.ConnectVia(platform::kConnectAfterStartup);

        ASSERT_EQ(env.ButtonCount(), n + 1);
        auto button = std::dynamic_pointer_cast<host::IdeButton>(env.Bar2()->Controls()->Item(n));
        // A failed paste costs the button only its face: the button is still on the bar, and one
        // box reports the error.
        EXPECT_EQ(button->Face().empty(), c.spoil);
        EXPECT_EQ(clipboard.Contents().formats, c.before);
        EXPECT_EQ(env.Boxes().size(), c.boxes);
    }
}

// New buttons go before the bar's last control, so on a bar of 5 the three land at 5, 6 and 7 and
// the old last control ends at 8. Disconnection removes the one at 7; the first two keep their
// positions, and 7 controls remain.
TEST(Connect, EveryCallAddsAButtonAndDisconnectionDeletesOnlyTheNewest) {
    Env env;
    auto controls = env.Bar2()->Controls();
    const std::int32_t n = controls->Count();
    auto connect = env.ConnectVia(platform::kConnectAfterStartup);
    auto firstButton = controls->Item(n);
    // Called once by name and once directly below; both ways must add a button.
    connect->Invoke("AddToCommandBar", platform::CallKind::Method, {});
    auto secondButton = controls->Item(n + 1);
    connect->AddToCommandBar();
    ASSERT_EQ(controls->Count(), n + 3);
    // Lets the object go at the disconnection instead of being held by the test.
    connect.reset();

    env.ide->DisconnectAddIn(connect_env::kConnectProgId);
    ASSERT_EQ(controls->Count(), n + 2);
    EXPECT_EQ(controls->Item(n), firstButton);
    EXPECT_EQ(controls->Item(n + 1), secondButton);
}

TEST(Connect, AClickShowsTheWindowWithTheNavigatorDisabled) {
    Env env;
    const std::int32_t n = env.ButtonCount();
    env.ConnectVia(platform::kConnectAfterStartup);
    env.ide->Select(env.wizardForm);  // hidden: selection still passes the wizard
    // Settles that the last document call passed a wizard, so the disabling call found after the
    // click was caused by the click.
    ASSERT_EQ(env.Doc().Wizards(), std::vector<Ref<platform::Object>>{AsObject(env.wizard)});
    ASSERT_FALSE(env.Window()->Visible());

    env.ide->Click(env.Bar2()->Controls()->Item(n));
    EXPECT_TRUE(env.Window()->Visible());
    EXPECT_TRUE(env.Doc().LastCallDisabled());
    // The host collects errors thrown by event handlers here, so a failing click handler would not
    // surface as an exception in the test.
    EXPECT_TRUE(env.ide->EventFailures().empty());
}

// A clipboard that takes nothing: the face can never be pasted.
class DeafClipboard : public platform::ClipboardService {
  public:
    void SetData(std::string_view, std::vector<std::uint8_t>) override {}
    std::optional<std::vector<std::uint8_t>> GetData(std::string_view) override {
        return std::nullopt;
    }
    platform::ClipboardContents Contents() override { return {}; }
    void Restore(const platform::ClipboardContents&) override {}
};

// The paste fails after the button is on the bar but before its click is connected, which leaves a
// button that does nothing. The add-in must still remember it.
TEST(Connect, AButtonAddedBeforeAFailureStaysAndIsDeletedAtDisconnection) {
    DeafClipboard deaf;
    Env env;
    platform::Os().clipboard = &deaf;
    const std::int32_t n = env.ButtonCount();
    env.ConnectVia(platform::kConnectAfterStartup);

    ASSERT_EQ(env.Boxes().size(), 1u);
    EXPECT_EQ(env.Boxes()[0].text, "Method 'PasteFace' of object '_CommandBarButton' failed");
    EXPECT_EQ(env.Boxes()[0].style, platform::vbOKOnly);
    ASSERT_EQ(env.ButtonCount(), n + 1);
    env.ide->Click(env.Bar2()->Controls()->Item(n));  // not routed: nothing happens
    EXPECT_FALSE(env.Window()->Visible());

    env.ide->DisconnectAddIn(connect_env::kConnectProgId);
    // The remembered button is deleted, and having had one is enough for the visibility to be
    // stored: "0", as the window was never shown.
    EXPECT_EQ(env.ButtonCount(), n);
    EXPECT_EQ(env.DisplayOnConnect(), "0");
}

// ---------------------------------------------------------------------------------------
// Current-wizard tracking

struct Trigger {
    const char* name;
    bool always;  // runs while the window is hidden too
    std::function<void(Env&)> fire;
};

// Each entry raises its event through an ordinary host action and expects the caller to have
// selected the wizard form first. Renaming and removing both look up lblTitle, so an entry needs a
// fresh Env; run in one environment, the removal would no longer find the renamed control.
std::vector<Trigger> Triggers() {
    return {
        {"control added", false,
         [](Env& e) { e.designer->Controls()->Add("VB.CommandButton", nullptr, false); }},
        {"control renamed", false,
         [](Env& e) {
             e.designer->Controls()
                 ->Item(Variant("lblTitle"))
                 ->GetProperties()
                 ->Item("Name")
                 ->SetValue(Variant("lblHeading"));
         }},
        {"control removed", false,
         [](Env& e) {
             auto controls = e.designer->Controls();
             controls->Remove(controls->Item(Variant("lblTitle")));
         }},
        // The component and project the events name play no part: the selection counts.
        {"component activated", false, [](Env& e) { e.ide->Activate(e.module); }},
        {"component selected", true, [](Env& e) { e.ide->Select(e.wizardForm); }},
        {"project removed", false, [](Env& e) { e.ide->RemoveProject(e.otherProject); }},
    };
}

TEST(Connect, EachTrackingEventPassesTheSelectedFormsWizardWhileTheWindowIsVisible) {
    for (const auto& trigger : Triggers()) {
        for (bool visible : {true, false}) {
            SCOPED_TRACE(std::string(trigger.name) + (visible ? ", visible" : ", hidden"));
            Env env;
            auto connect = env.ConnectVia(platform::kConnectAfterStartup);
            if (visible) connect->Show();
            env.ide->Select(env.wizardForm);
            // Selecting the form has already passed its wizard once, hidden or not. Clearing
            // leaves just the calls the trigger causes.
            env.Doc().calls.clear();

            trigger.fire(env);
            // One call or none, compared as a whole list, so an event handled twice fails as well
            // as one that is missed.
            auto expected = visible || trigger.always
                                ? std::vector<Ref<platform::Object>>{AsObject(env.wizard)}
                                : std::vector<Ref<platform::Object>>{};
            EXPECT_EQ(env.Doc().Wizards(), expected);
            EXPECT_TRUE(env.ide->EventFailures().empty());
        }
    }
}

// Three outcomes without a window: selection still passes the wizard to the document, activation
// ends quietly, and the remaining events fail with the object-not-set error, which goes to the
// host and not into a message box.
TEST(Connect, WithoutAWindowTheHandlersFailToTheHostExceptActivationAndSelection) {
    for (const auto& trigger : Triggers()) {
        SCOPED_TRACE(trigger.name);
        Env env;
        // Held here, so that it stays subscribed after its own disconnection.
        auto connect = std::make_shared<addin::Connect>();
        auto custom = NoCustom();
        connect->OnConnection(env.ide->Vbe(), platform::kConnectAfterStartup,
                              env.Entry(connect_env::kConnectProgId), custom);
        env.ide->Select(env.wizardForm);
        // This mode added a button, so its disconnection also removes the window; that is the
        // state the triggers need.
        connect->OnDisconnection(platform::kDisconnectUserClosed, custom);
        ASSERT_FALSE(addin::gwinToolWindow);
        env.Doc().calls.clear();

        trigger.fire(env);
        // Activation is recognised by its display name, so changing that text in Triggers() would
        // send it into the failure branch below.
        bool activation = std::string(trigger.name) == "component activated";
        if (trigger.always) {
            EXPECT_TRUE(env.ide->EventFailures().empty());
            EXPECT_EQ(env.Doc().Wizards().size(), 1u);
        } else if (activation) {
            EXPECT_TRUE(env.ide->EventFailures().empty());
            EXPECT_TRUE(env.Doc().calls.empty());
        } else {
            ASSERT_EQ(env.ide->EventFailures().size(), 1u);
            EXPECT_EQ(env.ide->EventFailures()[0].number, platform::kErrObjectVariableNotSet);
            EXPECT_TRUE(env.Doc().calls.empty());
        }
        EXPECT_TRUE(env.Boxes().empty());
    }
}

TEST(Connect, TheWizardIsTheFirstControlWhoseClassNameIsExactlyFolioCtl) {
    Env env;
    auto twoWizards = host::Designer::Create("frmTwo");
    // The inner wizard is added first but lies deeper, inside the frame. A search that took
    // top-level controls first would return WizOuter, while file order gives WizInner.
    auto frame = twoWizards->AddControl("VB.Frame", "fraOuter", std::nullopt, nullptr);
    auto inner = twoWizards->AddControl(host::kWizardProgId, "WizInner", std::nullopt, frame);
    twoWizards->AddControl(host::kWizardProgId, "WizOuter", std::nullopt, nullptr);
    auto lookAlikes = host::Designer::Create("frmLookAlikes");
    // Names close to the wizard's: two differ only in case, the third has one character more. None
    // may match, so neither a case-blind nor a prefix comparison would pass.
    lookAlikes->AddControl("Other.folioctl", "Look1", std::nullopt, nullptr);
    lookAlikes->AddControl("Other.FOLIOCTL", "Look2", std::nullopt, nullptr);
    lookAlikes->AddControl("Other.FolioCtl2", "Look3", std::nullopt, nullptr);

    struct Case {
        const char* name;
        Ref<platform::VBComponent> component;
        Ref<platform::Object> expected;
    } cases[] = {
        {"two wizards, the first in file order", env.project->AddForm("frmTwo", twoWizards),
         AsObject(inner)},
        {"class names differing only in case", env.project->AddForm("frmLookAlikes", lookAlikes),
         nullptr},
        {"a form without wizard", env.plainForm, nullptr},
        {"a code module", env.module, nullptr},
        {"the wizard form", env.wizardForm, AsObject(env.wizard)},
    };
    env.ConnectVia(platform::kConnectAfterStartup);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        env.Doc().calls.clear();
        env.ide->Select(c.component);
        // The repeated selection must be reported again: the document gets two calls with the same
        // value, so an unchanged wizard is not filtered out.
        env.ide->Select(c.component);
        EXPECT_EQ(env.Doc().Wizards(),
                  (std::vector<Ref<platform::Object>>{c.expected, c.expected}));
    }
}

// ---------------------------------------------------------------------------------------
// _Connect by name

TEST(Connect, TheConnectInterfaceAnswersByName) {
    Env env;
    auto connect = env.ConnectVia(platform::kConnectAfterStartup);
    // Needed for the last check of this test. With a hidden window a removed project passes
    // nothing even while subscribed, so the empty call list would prove nothing.
    connect->Show();
    auto call = [&](const char* member, platform::CallKind kind, std::vector<Variant> args = {}) {
        return connect->Invoke(member, kind, args);
    };
    // Returns the number of the VbError that f throws, or 0 when it throws nothing; other
    // exceptions pass through and fail the test.
    auto errorOf = [&](auto&& f) {
        try {
            f();
        } catch (const platform::VbError& e) {
            return e.Number();
        }
        return 0;
    };

    EXPECT_TRUE(call("NonModalApp", platform::CallKind::PropertyGet).ToBool());
    EXPECT_EQ(
        errorOf([&] { call("NonModalApp", platform::CallKind::PropertyLet, {Variant(false)}); }),
        platform::kErrReadOnlyProperty);
    EXPECT_EQ(errorOf([&] { call("Hide", platform::CallKind::Method); }),
              platform::kErrNotSupported);

    // The lower-case spelling is deliberate: members are found by name whatever their case, and
    // the answer is the same source object the field holds.
    auto source = call("prjhandler", platform::CallKind::PropertyGet).ToObject();
    ASSERT_TRUE(source);
    EXPECT_EQ(source, connect->PrjHandler.Get());
    // Setting a source of the right kind is accepted, even the one already there, while a
    // components source in the projects slot is a type mismatch.
    EXPECT_EQ(
        errorOf([&] { call("PrjHandler", platform::CallKind::PropertySet, {Variant(source)}); }),
        0);
    EXPECT_EQ(errorOf([&] {
                  call("PrjHandler", platform::CallKind::PropertySet,
                       {Variant(connect->CmpHandler.Get())});
              }),
              platform::kErrTypeMismatch);

    // Setting Nothing drops the subscription: removing a project no longer reaches it.
    env.ide->Select(env.wizardForm);
    // Removes the call made by the selection, so that a removal still reaching the handler would
    // be the only entry.
    env.Doc().calls.clear();
    call("PrjHandler", platform::CallKind::PropertySet, {Variant::Nothing()});
    EXPECT_FALSE(connect->PrjHandler.Get());
    env.ide->RemoveProject(env.otherProject);
    EXPECT_TRUE(env.Doc().calls.empty());
}

}  // namespace
