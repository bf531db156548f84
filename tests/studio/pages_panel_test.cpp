// The Pages panel on a copy of the example project, with the real add-in loaded: what it
// lists, a click that shows a page, a drag carried out as the navigator's Move presses.
#include <QAction>
#include <QDockWidget>
#include <QLabel>
#include <QMouseEvent>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QUndoStack>

#include "studio/document_view.h"
#include "studio/pages_panel.h"
#include "studio_fixture.h"
#include "support/fixture_wizard.h"

namespace {

using namespace studio_test;
using Place = studio::DropPlace;

class PagesPanelTest : public StudioWindowTest {
  protected:
    studio::PagesPanel& Panel() const { return *window->Docks().Pages(); }
    std::int32_t ActivePage() const {
        std::int32_t active = -1;
        Wizard().ForEachControl([&](const host::ControlNode& node, int) {
            if (node.ControlName() == "wizMain")
                active = node.PropertyValue("ActivePage")->ToLong();
        });
        return active;
    }
    // Each row as "index controls caption", the shown one led by '>'.
    std::vector<std::string> Rows() const {
        std::vector<std::string> rows;
        for (const auto& row : Panel().Rows())
            rows.push_back((row.shown ? ">" : "") + std::to_string(row.index) + " " +
                           std::to_string(row.controls) + " " + row.caption.toStdString());
        return rows;
    }
    // The pages in index order, each known by its first caption.
    std::vector<std::string> Order() const {
        std::vector<std::string> order;
        for (const auto& row : Panel().Rows()) order.push_back(row.caption.toStdString());
        return order;
    }
};

const std::string kIntro = "Do not show this page again",
                  kAddress = "E-mail:", kShipping = "Shipping";

TEST_F(PagesPanelTest, ListsThePagesBesideTheNavigatorAndFollowsItsPresses) {
    auto* dock = window->findChild<QDockWidget*>(QStringLiteral("pagesDock"));
    ASSERT_NE(dock, nullptr);
    EXPECT_FALSE(dock->isVisible()) << "no navigator yet";
    OpenWizard();
    EXPECT_TRUE(dock->isVisible());
    EXPECT_EQ(window->dockWidgetArea(dock), Qt::RightDockWidgetArea);
    EXPECT_EQ(window->dockWidgetArea(window->Docks().ToolWindowDock(kToolWindow)),
              Qt::RightDockWidgetArea);

    // Controls at every depth: the frame's two option buttons count. Captions as drawn.
    EXPECT_EQ(Rows(),
              (std::vector<std::string>{">0 2 " + kIntro, "1 4 " + kAddress, "2 4 " + kShipping}));
    EXPECT_EQ(Panel().List()->topLevelItemCount(), 3);
    EXPECT_EQ(Panel().List()->topLevelItem(0)->text(0), QStringLiteral("\u25B6"));
    EXPECT_TRUE(Panel().List()->topLevelItem(1)->text(0).isEmpty());
    EXPECT_EQ(window->findChild<QLabel*>(QStringLiteral("pagesTitle"))->text(),
              QStringLiteral("wizMain (fpgPage): page 1 of 3"));

    // The navigator's presses show at once: a new page after the first renumbers the others.
    Button(8)->click();
    EXPECT_EQ(Rows(), (std::vector<std::string>{"0 2 " + kIntro, ">1 0 ", "2 4 " + kAddress,
                                                "3 4 " + kShipping}));
    Button(4)->click();  // Move Page Towards End
    EXPECT_EQ(Rows(), (std::vector<std::string>{"0 2 " + kIntro, "1 4 " + kAddress, ">2 0 ",
                                                "3 4 " + kShipping}));
    // And undo.
    window->UndoStack()->undo();
    window->UndoStack()->undo();
    EXPECT_EQ(Order(), (std::vector<std::string>{kIntro, kAddress, kShipping}));

    // View > Pages hides and shows it.
    auto* toggle = window->findChild<QAction*>(QStringLiteral("pagesAction"));
    ASSERT_NE(toggle, nullptr);
    EXPECT_TRUE(toggle->isChecked());
    toggle->trigger();
    EXPECT_FALSE(dock->isVisible());
    toggle->trigger();
    EXPECT_TRUE(dock->isVisible());

    // Another form: no wizard there.
    ASSERT_TRUE(window->SelectComponent(QStringLiteral("frmAbout")));
    EXPECT_TRUE(Panel().Rows().empty());
    EXPECT_EQ(window->findChild<QLabel*>(QStringLiteral("pagesTitle"))->text(),
              QStringLiteral("No wizard on frmAbout"));
}

TEST_F(PagesPanelTest, AClickShowsThePageAsOneUndoableWriteOfActivePage) {
    OpenWizard();
    const int before = window->UndoStack()->count();
    // A click of the mouse on the row, as a user makes it.
    QTreeWidget* list = Panel().List();
    ASSERT_NE(list->topLevelItem(2), nullptr);
    const QPoint at = list->visualItemRect(list->topLevelItem(2)).center();
    for (auto type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent event(type, at, list->viewport()->mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                          Qt::NoModifier);
        QApplication::sendEvent(list->viewport(), &event);
    }
    QApplication::processEvents();
    EXPECT_EQ(ActivePage(), 2);
    EXPECT_TRUE(Panel().Rows()[2].shown);
    EXPECT_EQ(window->UndoStack()->count(), before + 1);
    EXPECT_EQ(window->UndoStack()->undoText(), QStringLiteral("Show page 2"));
    // The navigator goes on from the page shown.
    Button(1)->click();  // Back One Page
    EXPECT_EQ(ActivePage(), 1);
    window->UndoStack()->undo();
    window->UndoStack()->undo();
    EXPECT_EQ(ActivePage(), 0);
    EXPECT_TRUE(Panel().Rows()[0].shown);
    // A click on the page shown writes nothing and adds no step.
    Panel().ShowPage(0);
    EXPECT_EQ(window->UndoStack()->index(), before);
}

TEST_F(PagesPanelTest, ADragIsTheNavigatorsMovePressesAndUndoesAsOneStep) {
    OpenWizard();
    const std::string original = window->CurrentSession().Snapshot(WizardIndex());
    struct Case {
        int from, to;
        std::vector<std::string> order;
        std::string status;
    };
    const Case cases[] = {
        {0,
         2,
         {kAddress, kShipping, kIntro},
         "renumbered fpgPage 0→2, 1→0, 2→1; shows fpgPage(2), page 3 of 3"},
        {2,
         0,
         {kShipping, kIntro, kAddress},
         "renumbered fpgPage 0→1, 1→2, 2→0; shows fpgPage(0), page 1 of 3"},
        {1,
         2,
         {kIntro, kShipping, kAddress},
         "renumbered fpgPage 1→2, 2→1; shows fpgPage(2), page 3 of 3"},
        {1,
         0,
         {kAddress, kIntro, kShipping},
         "renumbered fpgPage 0→1, 1→0; shows fpgPage(0), page 1 of 3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " to " + std::to_string(c.to));
        const int steps = window->UndoStack()->index();
        EXPECT_EQ(Panel().MovePage(c.from, c.to), c.to);
        EXPECT_EQ(Order(), c.order);
        // The moved page is the one shown, as the navigator's moves leave it.
        EXPECT_TRUE(Panel().Rows()[static_cast<std::size_t>(c.to)].shown);
        EXPECT_EQ(ActivePage(), c.to);
        EXPECT_EQ(window->UndoStack()->index(), steps + 1);
        // The status bar says the whole move, not its last press.
        EXPECT_EQ(window->statusBar()->currentMessage().toStdString(), c.status);
        window->UndoStack()->undo();
        EXPECT_EQ(window->CurrentSession().Snapshot(WizardIndex()), original);
        EXPECT_EQ(Order(), (std::vector<std::string>{kIntro, kAddress, kShipping}));
    }
    EXPECT_TRUE(boxes->Seen().empty());
}

TEST_F(PagesPanelTest, ADragStopsAtTheNavigatorsErrorReport) {
    OpenWizard();
    // The wizard refuses every ActivePage write: the first Move press swaps the pages, then
    // fails to show the moved one and reports it; no second press moves another page.
    Wizard().SetWizardBehaviour(testing_support::FixtureWizardBehaviour::RefusingActivePage());
    boxes->Queue({QMessageBox::Ok});
    Panel().MovePage(0, 2);
    ASSERT_EQ(boxes->Seen().size(), 1u);
    EXPECT_TRUE(boxes->Seen()[0].text.startsWith(QStringLiteral("Error 380:")))
        << boxes->Seen()[0].text.toStdString();
    EXPECT_EQ(Order(), (std::vector<std::string>{kAddress, kIntro, kShipping}));
    EXPECT_EQ(ActivePage(), 0);
    EXPECT_TRUE(boxes->Exhausted());
}

TEST(PagesPanelDrop, ARowDroppedAboveBelowOrOnAnotherEndsWhereItWasPut) {
    struct Case {
        int from, row;
        Place place;
        int to;
    };
    // Three rows: A B C.
    const Case cases[] = {
        {0, 1, Place::Below, 1}, {0, 2, Place::Above, 1}, {0, 2, Place::Below, 2},
        {0, 2, Place::On, 2},    {2, 0, Place::Above, 0}, {2, 0, Place::Below, 1},
        {2, 1, Place::On, 1},    {1, 1, Place::Below, 1}, {0, -1, Place::On, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " at " + std::to_string(c.row));
        EXPECT_EQ(studio::DropTarget(c.from, c.row, 3, c.place), c.to);
    }
}

}  // namespace
