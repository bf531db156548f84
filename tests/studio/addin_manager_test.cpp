// The Add-In Manager: loading connects in mode 0, unloading disconnects, "Load on Startup"
// decides whether the next start connects in mode 1.
#include <QCheckBox>
#include <QDockWidget>
#include <QTableWidget>
#include <QTimer>

#include "host/ide/registry_file.h"
#include "host/ide/settings.h"
#include "studio/addin_manager.h"
#include "studio_fixture.h"

namespace {

using namespace studio_test;

// Looks the entry up afresh on each call, so a test sees the add-in's state at that moment. The
// cast gives null for an item of another type, and callers dereference the result at once.
platform::Ref<host::IdeAddIn> Entry(studio::StudioWindow& window) {
    return std::dynamic_pointer_cast<host::IdeAddIn>(
        window.Ide().Vbe()->Addins()->Item(std::string("QuireAddin.Connect")));
}

// Opens its own view of the workspace's registry.txt instead of asking the window, so the tests
// compare what reached the store. The "(none)" default keeps a value that was never written apart
// from a stored "0" or "1".
std::string DisplayOnConnect(const Workspace& workspace) {
    host::RegistryFile registry(workspace.Root() / "registry.txt");
    host::RegistrySettings settings(registry);
    return settings.GetSetting("Microsoft Visual Basic AddIns", "QuireAddin", "DisplayOnConnect",
                               "(none)");
}

// Opens the manager from the Add-Ins menu, lets change() work on the open dialog, then
// presses OK.
void UseManager(studio::StudioWindow& window,
                const std::function<void(studio::AddInManager&)>& change) {
    bool seen = false;
    // Queued before the trigger below, because the modal dialog holds trigger() until it closes;
    // the timer fires inside the dialog's own event loop. That is also why capturing the locals by
    // reference works.
    QTimer::singleShot(0, &window, [&] {
        auto* manager = qobject_cast<studio::AddInManager*>(QApplication::activeModalWidget());
        // A failed assertion leaves only this lambda, with seen still false, so the check after
        // trigger() fails as well.
        ASSERT_NE(manager, nullptr);
        seen = true;
        change(*manager);
        manager->accept();
    });
    window.findChild<QAction*>(QStringLiteral("addInManagerAction"))->trigger();
    EXPECT_TRUE(seen);
}

// The row of the add-in, made current.
void PickQuire(studio::AddInManager& manager) {
    auto items = manager.List()->findItems(QStringLiteral("Quire Addin"), Qt::MatchExactly);
    ASSERT_EQ(items.size(), 1);
    // The check boxes act on the current row, so this has to come before a test reads or toggles
    // them.
    manager.List()->setCurrentCell(items[0]->row(), 0);
}

TEST(AddInManager, LoadsInModeZeroUnloadsAndStoresTheWindowState) {
    Workspace workspace;
    studio::StudioWindow window(workspace.Options());
    BoxScript boxes(window.MessageBoxes());
    window.show();
    window.StartAddIns();
    ASSERT_EQ(Entry(window)->ConnectMode(), platform::kConnectStartup);

    // The list shows the add-in as loaded at start-up.
    UseManager(window, [](studio::AddInManager& manager) {
        PickQuire(manager);
        const int row = manager.List()->currentRow();
        EXPECT_EQ(manager.List()->item(row, 1)->text(), QStringLiteral("Startup / Loaded"));
        EXPECT_TRUE(manager.LoadedBox()->isChecked());
        EXPECT_TRUE(manager.StartupBox()->isChecked());
        // The row's text follows the box while the dialog is still open; the add-in itself is
        // checked after OK.
        manager.LoadedBox()->setChecked(false);
        EXPECT_EQ(manager.List()->item(row, 1)->text(), QStringLiteral("Startup / Unloaded"));
    });
    // Unloading leaves the entry in the collection, so it can still be looked up and asked.
    EXPECT_FALSE(Entry(window)->Connect());
    // Its window was hidden: "0" stored, and the button went from the Standard bar.
    EXPECT_EQ(DisplayOnConnect(workspace), "0");
    auto controls = window.Ide().Vbe()->GetCommandBars()->Item(2)->Controls();
    // The host's collections count from 1, so the last index is Count() itself.
    for (int i = 1; i <= controls->Count(); ++i)
        EXPECT_NE(controls->Item(i)->Caption(), "QuireAddin Window");

    UseManager(window, [](studio::AddInManager& manager) {
        PickQuire(manager);
        manager.LoadedBox()->setChecked(true);
    });
    ASSERT_TRUE(Entry(window)->Connect());
    EXPECT_EQ(Entry(window)->ConnectMode(), platform::kConnectAfterStartup);
    // Mode 0 adds the button at once.
    bool button = false;
    controls = window.Ide().Vbe()->GetCommandBars()->Item(2)->Controls();
    for (int i = 1; i <= controls->Count(); ++i)
        button = button || controls->Item(i)->Caption() == "QuireAddin Window";
    EXPECT_TRUE(button);

    // With the window open at unloading, loading again reopens it.
    window.Ide().Click(controls->Item(controls->Count() - 1));
    // The click went to the host, not through a Qt widget, so the docks are brought in line before
    // one is checked.
    window.SyncFromHost();
    ASSERT_TRUE(window.Docks().ToolWindowDock(QStringLiteral("QuireAddin"))->isVisible());
    UseManager(window, [](studio::AddInManager& manager) {
        PickQuire(manager);
        manager.LoadedBox()->setChecked(false);
    });
    // The same unloading stored "0" earlier, when the window was hidden; now it was open, so "1"
    // is stored and the next load shows it again.
    EXPECT_EQ(DisplayOnConnect(workspace), "1");
    EXPECT_FALSE(window.Docks().ToolWindowDock(QStringLiteral("QuireAddin"))->isVisible());
    UseManager(window, [](studio::AddInManager& manager) {
        PickQuire(manager);
        manager.LoadedBox()->setChecked(true);
    });
    EXPECT_TRUE(window.Docks().ToolWindowDock(QStringLiteral("QuireAddin"))->isVisible());
    EXPECT_TRUE(boxes.Seen().empty());
}

TEST(AddInManager, LoadOnStartupDecidesTheNextStart) {
    // Outlives the three windows below. Each block is one start of the studio, and what carries
    // over between them is kept in the workspace.
    Workspace workspace;
    {
        studio::StudioWindow window(workspace.Options());
        window.StartAddIns();
        ASSERT_TRUE(Entry(window)->Connect());
        UseManager(window, [](studio::AddInManager& manager) {
            PickQuire(manager);
            manager.StartupBox()->setChecked(false);
        });
        // Still loaded now; only the next start changes.
        EXPECT_TRUE(Entry(window)->Connect());
    }
    {
        studio::StudioWindow window(workspace.Options());
        window.StartAddIns();
        EXPECT_FALSE(Entry(window)->Connect());
        EXPECT_EQ(Entry(window)->FriendlyName(), "Quire Addin");
        UseManager(window, [](studio::AddInManager& manager) {
            PickQuire(manager);
            EXPECT_FALSE(manager.StartupBox()->isChecked());
            EXPECT_FALSE(manager.LoadedBox()->isChecked());
            manager.StartupBox()->setChecked(true);
        });
        // Ticking the startup box does not load the add-in in the running session; the next block
        // shows it connected.
        EXPECT_FALSE(Entry(window)->Connect());
    }
    {
        studio::StudioWindow window(workspace.Options());
        window.StartAddIns();
        ASSERT_TRUE(Entry(window)->Connect());
        EXPECT_EQ(Entry(window)->ConnectMode(), platform::kConnectStartup);
    }
}

TEST(AddInManager, CancelChangesNothing) {
    Workspace workspace;
    studio::StudioWindow window(workspace.Options());
    window.StartAddIns();
    // UseManager would press OK, so this test queues its own callback and ends it with reject().
    QTimer::singleShot(0, &window, [] {
        auto* manager = qobject_cast<studio::AddInManager*>(QApplication::activeModalWidget());
        ASSERT_NE(manager, nullptr);
        PickQuire(*manager);
        manager->LoadedBox()->setChecked(false);
        manager->StartupBox()->setChecked(false);
        manager->reject();
    });
    window.findChild<QAction*>(QStringLiteral("addInManagerAction"))->trigger();
    // Unloading and loading again would leave kConnectAfterStartup, as the first test shows, so
    // this is still the connection made at the start.
    EXPECT_EQ(Entry(window)->ConnectMode(), platform::kConnectStartup);
    // Just the lowest bit counts: 3 passes as 1 does, while 2 fails.
    EXPECT_EQ(Entry(window)->LoadBehavior() & 1u, 1u);
}

}  // namespace
