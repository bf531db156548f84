// The built add-in module, the whole way a user's environment takes it: registered into a
// registry file, found there by the host, connected, used on a form, disconnected and
// unregistered.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "host/ide/host_services.h"
#include "host/ide/ide.h"
#include "host/ide/module_loader.h"
#include "host/model/designer.h"
#include "platform/error.h"
#include "support/fake_services.h"
#include "support/temp_files.h"

using platform::Ref;
using platform::Variant;

namespace {

// Takes the add-in module through two host sessions against a registry file in a temporary folder.
// The first test registers the module, checks the keys on disk, runs a session that finds the
// add-in through them, and compares the store's text before and after. The second skips
// registration and points the host at the module's folder instead. Both make HostServices before
// any Ide and let it outlive them, since the Ide is handed no store of its own. ViewOf and
// PageIndexes read the results back from the document and the designer.
const std::filesystem::path kModule = std::filesystem::path(QUIRE_BIN_DIR) / "QuireAdd.so";

using testing_support::ReadBytes;
using testing_support::TempDir;

// Fills in the text and leaves the kind at its default, so it suits string values; a number needs
// its kind set too.
platform::RegistryValue Text(const char* text) {
    platform::RegistryValue v;
    v.text = text;
    return v;
}

// cmdNav's enabled states and lblPage's caption, as the host would draw them.
struct NavigatorView {
    int enabledButtons = 0;
    // Counted apart from the enabled ones, so that nine disabled buttons can be told from no
    // buttons found.
    int buttons = 0;
    std::string label;
};
// Builds a snapshot by walking the controls; a view taken earlier does not follow later clicks, so
// the tests call this again after a step.
NavigatorView ViewOf(const platform::UserDocument& doc) {
    NavigatorView view;
    for (const auto& c : doc.Controls()) {
        if (c.name == "cmdNav") {
            ++view.buttons;
            view.enabledButtons += c.enabled ? 1 : 0;
        }
        if (c.name == "lblPage") view.label = c.caption;
    }
    return view;
}

// A wizard with pages 0, 1 and 2 named "Page", on a form.
Ref<host::Designer> WizardForm(Ref<host::ControlNode>& wizard) {
    auto designer = host::Designer::Create("frmWizard");
    // Without an index or a parent the wizard sits directly on the form. It must be assigned
    // before the loop, which passes it as the pages' container.
    wizard = designer->AddControl(host::kWizardProgId, "Wizard1", std::nullopt, nullptr,
                                  {{"PageControl", Variant("Page")}});
    for (std::int32_t i = 0; i < 3; ++i) designer->AddControl(host::kPageProgId, "Page", i, wizard);
    return designer;
}

// Sorted, so that the comparison does not depend on the order in which the designer visits its
// controls.
std::vector<std::int32_t> PageIndexes(host::Designer& designer) {
    std::vector<std::int32_t> indexes;
    designer.ForEachControl([&](const host::ControlNode& node, int) {
        if (node.ControlName() == "Page" && node.ArrayIndex())
            indexes.push_back(*node.ArrayIndex());
    });
    std::sort(indexes.begin(), indexes.end());
    return indexes;
}

TEST(AddInModule, RegisteredLoadedUsedAndUnregisteredTheStoreEndsAsItBegan) {
    if (!std::filesystem::exists(kModule)) GTEST_SKIP() << "the add-in module is not built";
    TempDir dir;
    const auto storePath = dir.Path() / "registry.txt";
    testing_support::ScriptedMessageBox boxes;
    host::HostServices services(storePath, &boxes);

    // The user's store before: another add-in and class, and the setting the add-in keeps.
    auto& registry = services.Registry();
    registry.SetValue(std::string(host::kAddInsKey) + "\\Other.Addin", "FriendlyName",
                      Text("Other"));
    registry.SetValue("HKEY_CLASSES_ROOT\\CLSID\\{11111111-2222-3333-4444-555555555555}", "",
                      Text("Other.Class"));
    services.Settings().SaveSetting("Microsoft Visual Basic AddIns", "QuireAddin",
                                    "DisplayOnConnect", "1");
    const std::string before = ReadBytes(storePath);
    ASSERT_FALSE(before.empty());

    auto module = host::LoadedModule::Load(kModule);
    module->RegisterServer();
    {
        host::RegistryFile onDisk(storePath);
        auto clsid = onDisk.GetValue("HKEY_CLASSES_ROOT\\QuireAddin.Connect\\CLSID", "");
        ASSERT_TRUE(clsid);
        EXPECT_EQ(
            onDisk.GetValue("HKEY_CLASSES_ROOT\\CLSID\\" + clsid->text + "\\InprocServer32", "")
                ->text,
            std::filesystem::canonical(kModule).string());
    }

    Ref<host::ControlNode> wizard;
    auto designer = WizardForm(wizard);
    {
        host::Ide ide(host::Ide::Options{std::filesystem::path()});  // the store alone
        auto project = ide.AddProject("Project1");
        auto form = project->AddForm("frmWizard", designer);

        ide.Startup();  // LoadBehavior 1: connected at start-up, its button at completion
        auto entry = std::dynamic_pointer_cast<host::IdeAddIn>(
            ide.Vbe()->Addins()->Item(Variant("QuireAddin.Connect")));
        ASSERT_TRUE(entry->Connect());
        EXPECT_EQ(entry->ConnectMode(), platform::kConnectStartup);
        EXPECT_EQ(entry->FriendlyName(), "Quire Addin");
        ASSERT_TRUE(ide.EventFailures().empty()) << ide.EventFailures()[0].description;

        auto controls = ide.Vbe()->GetCommandBars()->Item(Variant(std::int32_t{2}))->Controls();
        auto button =
            std::dynamic_pointer_cast<host::IdeButton>(controls->Item(controls->Count() - 1));
        EXPECT_EQ(button->Caption(), "QuireAddin Window");
        EXPECT_FALSE(button->Face().empty());

        ASSERT_EQ(ide.ToolWindows().size(), 1u);
        auto window = ide.ToolWindows()[0];
        EXPECT_TRUE(window->Visible());  // DisplayOnConnect was "1"
        auto& doc = *window->Document();
        EXPECT_EQ(ViewOf(doc).buttons, 9);
        EXPECT_EQ(ViewOf(doc).enabledButtons, 0);

        ide.Select(form);
        EXPECT_EQ(ViewOf(doc).enabledButtons, 9);
        doc.Click("cmdNav", 8);  // New Page After Current
        doc.Click("cmdNav", 3);  // Last Page
        EXPECT_EQ(PageIndexes(*designer), (std::vector<std::int32_t>{0, 1, 2, 3}));
        EXPECT_EQ(wizard->PropertyValue("ActivePage")->ToLong(), 3);
        EXPECT_EQ(ViewOf(doc).label, "Page 3");
        EXPECT_TRUE(boxes.Shown().empty());

        const std::int32_t withButton = controls->Count();
        ide.DisconnectAddIn("QuireAddin.Connect");
        EXPECT_FALSE(entry->Connect());
        EXPECT_EQ(controls->Count(), withButton - 1);
        EXPECT_TRUE(ide.EventFailures().empty());
    }

    module->UnregisterServer();
    EXPECT_EQ(ReadBytes(storePath), before);
}

TEST(AddInModule, AnUnregisteredModuleBesideTheExecutableServesTheSessionAlone) {
    if (!std::filesystem::exists(kModule)) GTEST_SKIP() << "the add-in module is not built";
    TempDir dir;
    const auto storePath = dir.Path() / "registry.txt";
    testing_support::ScriptedMessageBox boxes;
    host::HostServices services(storePath, &boxes);

    // Nothing was written to the store, so the entry read below can come from this folder alone.
    host::Ide ide(host::Ide::Options{kModule.parent_path()});
    auto entry = std::dynamic_pointer_cast<host::IdeAddIn>(
        ide.Vbe()->Addins()->Item(Variant("QuireAddin.Connect")));
    EXPECT_EQ(entry->FriendlyName(), "Quire Addin");
    EXPECT_EQ(entry->Description(),
              "Helps you create and maintain wizards written using Larkspur's Vellum Wizard "
              "Control.");

    ide.ConnectAddIn("QuireAddin.Connect", platform::kConnectAfterStartup);
    ASSERT_EQ(ide.ToolWindows().size(), 1u);
    EXPECT_EQ(ViewOf(*ide.ToolWindows()[0]->Document()).buttons, 9);
    ide.DisconnectAddIn("QuireAddin.Connect");
    EXPECT_TRUE(boxes.Shown().empty());

    // The user's store got the add-in's setting and nothing of its registration.
    host::RegistryFile onDisk(storePath);
    EXPECT_FALSE(onDisk.KeyExists("HKEY_CLASSES_ROOT"));
    EXPECT_FALSE(onDisk.KeyExists(host::kAddInsKey));
    // The default is an empty string, so "0" proves that the setting was really written during the
    // session.
    EXPECT_EQ(services.Settings().GetSetting("Microsoft Visual Basic AddIns", "QuireAddin",
                                             "DisplayOnConnect", ""),
              "0");

    // Without that folder the ProgID is unknown.
    host::Ide bare(host::Ide::Options{dir.Path()});
    // The temporary folder holds no module and the store has no add-in entries, which leaves the
    // list empty.
    EXPECT_EQ(bare.Vbe()->Addins()->Count(), 0);
    try {
        bare.CreateObject("QuireAddin.Connect");
        ADD_FAILURE() << "created";
    } catch (const platform::VbError& e) {
        EXPECT_EQ(e.Number(), platform::kErrCannotCreateObject);
    }
}

// One environment's whole life with the add-in, as a run of the command or the studio has it:
// the add-in connected in mode (1 through the host's start-up), a form selected, a press of
// "New Page After Current", and the environment shut down. Returns the page indexes after
// the press; the environment must have shown no box and recorded no failure.
std::vector<std::int32_t> OneEnvironment(int mode, testing_support::ScriptedMessageBox& boxes) {
    Ref<host::ControlNode> wizard;
    auto designer = WizardForm(wizard);
    host::Ide ide(host::Ide::Options{kModule.parent_path()});
    auto project = ide.AddProject("Project1");
    auto form = project->AddForm("frmWizard", designer);
    if (mode == platform::kConnectStartup)
        ide.Startup();
    else
        ide.ConnectAddIn("QuireAddin.Connect", mode);
    EXPECT_TRUE(boxes.Shown().empty()) << boxes.Shown().front().text;
    EXPECT_TRUE(ide.EventFailures().empty()) << ide.EventFailures().front().description;
    const auto windows = ide.ToolWindows();
    EXPECT_EQ(windows.size(), 1u);
    if (windows.empty()) return {};
    auto& doc = *windows[0]->Document();
    ide.Select(form);
    EXPECT_EQ(ViewOf(doc).enabledButtons, 9);
    doc.Click("cmdNav", 8);  // New Page After Current
    EXPECT_TRUE(boxes.Shown().empty()) << boxes.Shown().front().text;
    ide.Shutdown();
    EXPECT_TRUE(ide.EventFailures().empty()) << ide.EventFailures().front().description;
    return PageIndexes(*designer);
}

// The module stays loaded from one environment to the next, its connection state with it:
// what one environment's add-in left behind must not reach into the next, whichever modes
// the two connected in.
TEST(AddInModule, EnvironmentsOneAfterAnotherInOneProcessEachConnectAndPress) {
    if (!std::filesystem::exists(kModule)) GTEST_SKIP() << "the add-in module is not built";
    TempDir dir;
    testing_support::ScriptedMessageBox boxes;
    host::HostServices services(dir.Path() / "registry.txt", &boxes);
    const int modes[] = {platform::kConnectCommandLine, platform::kConnectCommandLine,
                         platform::kConnectExternal,    platform::kConnectAfterStartup,
                         platform::kConnectExternal,    platform::kConnectStartup,
                         platform::kConnectCommandLine};
    int previous = -1;
    for (int mode : modes) {
        SCOPED_TRACE("mode " + std::to_string(mode) + " after " + std::to_string(previous));
        EXPECT_EQ(OneEnvironment(mode, boxes), (std::vector<std::int32_t>{0, 1, 2, 3}));
        boxes.Clear();
        previous = mode;
    }
}

}  // namespace
