// The studio driven headless on a copy of the example project, with the real add-in module
// loaded by the host: the dock's widgets, the command bar button, message boxes, undo, save.
#include <QAction>
#include <QBuffer>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDockWidget>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QTableWidget>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidgetItemIterator>
#include <QUndoStack>
#include <map>
#include <set>

#include "host/files/form_document.h"
#include "host/files/project_document.h"
#include "host/files/text_codec.h"
#include "host/ide/registry_file.h"
#include "host/ide/settings.h"
#include "studio/design_surface.h"
#include "studio/document_view.h"
#include "studio/pages_panel.h"
#include "studio/project_explorer.h"
#include "studio/properties_window.h"
#include "studio_fixture.h"
#include "support/fixture_wizard.h"

namespace {

using namespace studio_test;
using QMB = QMessageBox;

// Two tests compare it in full with the first box of a delete, once pressed on the navigator and
// once chosen from the wizard's context menu, so both ways have to ask in the same words. The
// literals are joined with nothing between them, which is why the first ends in a space.
const char* const kDeleteText =
    "If you delete this page, all controls on that page will also be deleted. Really delete "
    "this page?";

// The pages of the wizard wizMain: index -> names of the controls directly on the page.
std::map<int, std::vector<std::string>> PagesOf(const host::Designer& designer) {
    std::map<int, std::vector<std::string>> pages;
    // Looking a page up with operator[] makes its entry before the children are walked, so a page
    // without controls still counts, with an empty list. After a new page is put behind page 0 the
    // result has one more key and at(1) is empty. Controls deeper than the page's direct children
    // are left out, and a page without an array index is skipped.
    designer.ForEachControl([&](const host::ControlNode& node, int) {
        if (node.ControlName() != "fpgPage" || !node.ArrayIndex()) return;
        auto& names = pages[*node.ArrayIndex()];
        for (auto* child = node.FirstChild(); child; child = child->NextSibling())
            names.push_back(child->ControlName());
    });
    return pages;
}

// Returns the first control of that name in the order of the designer's walk, or null. For a
// control array that is the element visited first, whatever its index. The walk can't be stopped
// early, so the test on found keeps later matches from replacing the first. The pointer is
// borrowed from the designer, and tests look a control up again after an undo instead of keeping
// it, because an undo puts other nodes in place.
const host::ControlNode* Find(const host::Designer& designer, const std::string& name) {
    const host::ControlNode* found = nullptr;
    designer.ForEachControl([&](const host::ControlNode& node, int) {
        if (!found && node.ControlName() == name) found = &node;
    });
    return found;
}

// Works on a form that has wizMain with an ActivePage value: neither lookup is checked, so a form
// such as frmAbout must not be passed here. The number is the page's array index, counted from 0,
// and not the text of the navigator's label.
std::int32_t ActivePage(const host::Designer& designer) {
    return Find(designer, "wizMain")->PropertyValue("ActivePage")->ToLong();
}

// Adds the user's gestures and the readings of the screen to the base fixture, whose window, boxes
// and workspace the tests use directly. The gestures are delivered before the helper returns, so a
// test can check the outcome on its next line. Answers to message boxes have to be queued before
// the gesture that raises them.
class StudioTest : public StudioWindowTest {
  protected:
    // Reads the text from the label as drawn in the dock, not from the form, so the dock's view
    // must exist: a test calls OpenWizard or opens the navigator first.
    QString Label() const {
        return qobject_cast<QLabel*>(View()->ControlWidget("lblPage"))->text();
    }
    // The surface point at the middle of a control as drawn, or of the form for nullptr.
    QPoint CentreOf(const std::string& name) const {
        // The rectangle is cut to its clip before the centre is taken, so the point lies in the
        // part of the control that is really visible, even when its container hides some of it.
        // WidgetPoint then turns the drawing's coordinates into the widget's, which differ once
        // the surface is zoomed.
        for (const auto& item : window->Surface()->Items())
            if (item.node->ControlName() == name)
                return window->Surface()->WidgetPoint(item.rect.intersected(item.clip).center());
        // A fatal assertion can't be used in a function that returns a value, so the failure is
        // recorded and the point (0, 0) goes back to the caller, which carries on with it.
        ADD_FAILURE() << name << " is not drawn";
        return {};
    }
    // Sends the press alone, with no release after it: the surface selects on the press. sendEvent
    // runs the handlers before it returns and does not take ownership, so the event can live on
    // the stack.
    void ClickOn(QPoint at) const {
        QWidget* surface = window->Surface();
        QMouseEvent press(QEvent::MouseButtonPress, at, surface->mapToGlobal(at), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(surface, &press);
    }
    // Sends the context menu event itself instead of a right button press. The call has to come
    // back while the menu is open, so the tests hide the menu themselves before they trigger one
    // of its actions.
    void RightClickOn(QPoint at) const {
        QWidget* surface = window->Surface();
        QContextMenuEvent menu(QContextMenuEvent::Mouse, at, surface->mapToGlobal(at));
        QApplication::sendEvent(surface, &menu);
    }
    // A missing row yields a text that names the property. A comparison then fails with a readable
    // message instead of a crash, and an expected empty value also proves that the row is there.
    QString Shown(const QString& property) const {
        QTableWidgetItem* item = window->Docks().Properties()->ValueItem(property);
        return item ? item->text() : QStringLiteral("<no row %1>").arg(property);
    }
    // Types a value over a property's cell, as the user does.
    void Type(const QString& property, const QString& text) const {
        // Setting the item's text takes the way of a finished cell edit, up to the designer and
        // the undo stack. The assertions leave this helper and not the calling test, which goes on
        // after a failure. The item is not used again after the write; tests read the cell anew
        // through Shown.
        QTableWidgetItem* item = window->Docks().Properties()->ValueItem(property);
        ASSERT_NE(item, nullptr) << property.toStdString();
        // Needed because the flag limits the view's editor, not setText: without this line a test
        // could write into a cell that the user can't edit.
        ASSERT_TRUE(item->flags() & Qt::ItemIsEditable) << property.toStdString();
        item->setText(text);
    }
    // The collection hands out a more general type, so the cast gives null when the entry is
    // missing or of another kind. The start-up test checks for that before it uses the entry.
    platform::Ref<host::IdeAddIn> Entry() const {
        return std::dynamic_pointer_cast<host::IdeAddIn>(
            window->Ide().Vbe()->Addins()->Item(std::string("QuireAddin.Connect")));
    }
};

TEST_F(StudioTest, TheDockDrawsTheNavigatorAtItsDesignPositionsInTabOrder) {
    OpenWizard();
    EXPECT_EQ(Dock()->windowTitle(), kToolWindow);
    struct Case {
        int index;
        int left;  // pixels: twips / 15
        const char* toolTip;
    };
    // Listed from left to right, which is not the order of the array index: button 7 is leftmost
    // and button 8 stands between 3 and 4. The step is 24 pixels for buttons 25 wide, so
    // neighbours share a column. From 120 to 152 the step is 32, which leaves a gap before the
    // move and delete buttons.
    const Case cases[] = {
        {7, 0, "New Page Before Current"},
        {0, 24, "First Page"},
        {1, 48, "Back One Page"},
        {2, 72, "Forward One Page"},
        {3, 96, "Last Page"},
        {8, 120, "New Page After Current"},
        {4, 152, "Move Page Towards End"},
        {5, 176, "Move Page Towards Beginning"},
        {6, 200, "Delete Page"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        QToolButton* button = Button(c.index);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->geometry(), QRect(c.left, 0, 25, 25));
        EXPECT_EQ(button->toolTip(), QString::fromLatin1(c.toolTip));
        EXPECT_TRUE(button->text().isEmpty());
        // The picture is the add-in's icon drawn through its mask: a glyph on a clear ground.
        QImage picture = button->icon().pixmap(16, 16).toImage();
        ASSERT_FALSE(picture.isNull());
        // The corner belongs to the ground, so an alpha of 0 shows that the mask was applied. An
        // icon drawn without its mask would be opaque here.
        EXPECT_EQ(qAlpha(picture.pixel(0, 0)), 0);
        // One fully opaque, dark pixel is enough to show that a glyph was drawn. The alpha has to
        // be part of the test, since a clear pixel stored as 0 has a grey value of 0 and would
        // pass as dark.
        bool glyph = false;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                glyph = glyph ||
                        (qAlpha(picture.pixel(x, y)) == 255 && qGray(picture.pixel(x, y)) < 64);
        EXPECT_TRUE(glyph);
    }
    // Tab order follows the array index.
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        // Qt's focus chain also holds widgets that take no focus, such as labels and containers,
        // so these are passed over until the next real tab stop. The pairs checked run from 0 and
        // 1 up to 7 and 8.
        QWidget* next = Button(i)->nextInFocusChain();
        while (next && next->focusPolicy() == Qt::NoFocus) next = next->nextInFocusChain();
        EXPECT_EQ(next, Button(i + 1));
    }
    QWidget* strip = View()->ControlWidget("Toolbar1");
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(strip->geometry(), QRect(0, 0, 271, 42));
    QWidget* label = View()->ControlWidget("lblPage");
    ASSERT_NE(label, nullptr);
    // The parent is checked before the position because pos() is relative to it: 232 counts from
    // the left edge of the strip, just beyond button 6, which ends at 225.
    EXPECT_EQ(label->parentWidget(), strip);
    EXPECT_EQ(label->pos(), QPoint(232, 0));
    // A lower bound, not an exact width, because the label may grow with its text and with the
    // font of the machine.
    EXPECT_GE(label->width(), 34);
    EXPECT_EQ(Label(), QStringLiteral("Page 1"));
}

TEST_F(StudioTest, TheButtonFaceIsBitmap101FromTheSystemClipboard) {
    // The text has to be on the clipboard before the add-ins start, because connecting is what
    // sends the button's picture through the clipboard. The checks further down look for this same
    // text.
    QGuiApplication::clipboard()->setText(QStringLiteral("the user's"));
    window->StartAddIns();
    // Connected at start-up, as the add-in registers itself.
    ASSERT_NE(Entry(), nullptr);
    EXPECT_EQ(Entry()->ConnectMode(), platform::kConnectStartup);

    // The collections count from 1, so Item(count) is the last control and Item(count - 1) the one
    // before it. That is why at least two controls are asserted before either is fetched.
    auto bar = window->Ide().Vbe()->GetCommandBars()->Item(2);
    EXPECT_EQ(bar->Name(), "Standard");
    auto controls = bar->Controls();
    const int count = controls->Count();
    ASSERT_GE(count, 2);
    // Just before what was the bar's last control.
    auto button = std::dynamic_pointer_cast<host::IdeButton>(controls->Item(count - 1));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->Caption(), "QuireAddin Window");
    EXPECT_EQ(controls->Item(count)->Caption(), "Toolbox");

    // Bitmap 101: a 16 x 15 DIB of 4 bits per pixel, 120 bytes of pixels, light grey ground
    // with a black wand, a yellow tip and red sparkles.
    const auto& face = button->Face();
    // 54 bytes are the BMP file header of 14 and the info header of 40. The reads below stay
    // inside them, so this has to hold before any offset is used.
    ASSERT_GE(face.size(), 54u);
    // Reads a little-endian number of the given size, from its highest byte down, so that the code
    // does not depend on the machine's byte order. The bytes 10 00 00 00 at offset 18 give 16.
    auto le = [&](std::size_t at, int size) {
        std::uint32_t v = 0;
        for (int i = size - 1; i >= 0; --i) v = (v << 8) | face[at + static_cast<std::size_t>(i)];
        return v;
    };
    EXPECT_EQ(face[0], 'B');
    EXPECT_EQ(face[1], 'M');
    // Offsets of the standard BMP headers: 18 is the width, 22 the height, 28 the bits per pixel,
    // and 10, used below, the place where the pixels start.
    EXPECT_EQ(le(18, 4), 16u);
    EXPECT_EQ(le(22, 4), 15u);
    EXPECT_EQ(le(28, 2), 4u);
    // What follows the pixel offset is the pixel data alone. A row of 16 pixels at 4 bits takes 8
    // bytes, already a multiple of four and so without padding, and 15 rows make 120.
    EXPECT_EQ(face.size() - le(10, 4), 120u);
    QImage image;
    ASSERT_TRUE(image.loadFromData(face.data(), static_cast<int>(face.size()), "BMP"));
    EXPECT_EQ(image.pixel(0, 14), qRgb(192, 192, 192));
    // The alpha byte is forced to opaque before a colour goes into the set, so that the lookup of
    // qRgb(0, 0, 0), which is opaque too, compares equal.
    std::set<QRgb> colours;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) colours.insert(image.pixel(x, y) | 0xFF000000);
    EXPECT_TRUE(colours.count(qRgb(0, 0, 0)));
    // Yellow and red are matched by ranges, which leaves room for the exact shade in the palette.
    EXPECT_TRUE(std::any_of(colours.begin(), colours.end(), [](QRgb c) {
        return qRed(c) > 200 && qGreen(c) > 200 && qBlue(c) < 80;
    }));
    EXPECT_TRUE(std::any_of(colours.begin(), colours.end(), [](QRgb c) {
        return qRed(c) > 200 && qGreen(c) < 80 && qBlue(c) < 80;
    }));

    // It came through the real clipboard, which holds again what the user had put there.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("the user's"));
    // The text alone would not prove a full restore, since a clipboard can hold a text and an
    // image at once. The button's picture must be gone as well.
    EXPECT_FALSE(QGuiApplication::clipboard()->mimeData()->hasImage());

    // The toolbar shows that face, and a click fires the button's click: the window opens.
    QAction* action = AddInButton();
    ASSERT_NE(action, nullptr);
    QImage shown = action->icon().pixmap(16, 15).toImage();
    EXPECT_EQ(shown.pixel(0, 14) | 0xFF000000, qRgb(192, 192, 192));
    ASSERT_NE(Dock(), nullptr);
    // The dock exists from the start but is hidden, so the visibility after the click is the work
    // of the click and not of the start-up.
    EXPECT_FALSE(Dock()->isVisible());
    action->trigger();
    EXPECT_TRUE(Dock()->isVisible());
}

TEST_F(StudioTest, EveryKindOfPressEditsTheFormAndTheSurfaceShowsTheActivePage) {
    OpenWizard();
    host::Designer& form = Wizard();
    Button(0)->click();  // First Page: the tests below count from there
    // Taken after the move to the first page and compared against throughout the test. PagesOf
    // copies the names, so the later edits can't change it.
    const auto original = PagesOf(form);
    const int n = static_cast<int>(original.size());
    ASSERT_GE(n, 3);
    // With n different indices counted from 0, a highest index of n - 1 means that there are no
    // gaps. The arithmetic with n - 1, n - 2 and n + 1 below rests on that.
    ASSERT_EQ(original.rbegin()->first, n - 1);

    // An array element is listed with its index, as in fpgPage(1), because the name alone would
    // not tell one page from another. Controls outside an array are listed by their plain name.
    auto surfaceNames = [&] {
        std::set<std::string> names;
        for (const auto& item : window->Surface()->Items())
            names.insert(item.node->ControlName() +
                         (item.node->ArrayIndex()
                              ? "(" + std::to_string(*item.node->ArrayIndex()) + ")"
                              : ""));
        return names;
    };

    Button(2)->click();  // Forward One Page
    EXPECT_EQ(ActivePage(form), 1);
    EXPECT_EQ(Label(), QStringLiteral("Page 1"));
    auto shown = surfaceNames();
    // The page, its text box and the wizard itself are drawn, while page 0 and the label on it are
    // not: the surface follows ActivePage and leaves out the contents of hidden pages.
    EXPECT_TRUE(shown.count("fpgPage(1)"));
    EXPECT_TRUE(shown.count("txtName"));
    EXPECT_FALSE(shown.count("fpgPage(0)"));
    EXPECT_FALSE(shown.count("lblWelcome"));
    EXPECT_TRUE(shown.count("wizMain"));

    Button(3)->click();  // Last Page
    EXPECT_EQ(ActivePage(form), n - 1);
    EXPECT_EQ(Label(), QStringLiteral("Page %1").arg(n - 1));

    // Two neighbours swap indices and ActivePage follows the page that moved. With three pages,
    // page 2 becomes page 1, the old page 1 becomes page 2, and the active index goes from 2 to 1.
    Button(5)->click();  // Move Page Towards Beginning: the last page changes places
    EXPECT_EQ(ActivePage(form), n - 2);
    EXPECT_EQ(PagesOf(form).at(n - 2), original.at(n - 1));
    EXPECT_EQ(PagesOf(form).at(n - 1), original.at(n - 2));
    Button(4)->click();  // and back towards the end
    EXPECT_EQ(PagesOf(form), original);
    EXPECT_EQ(ActivePage(form), n - 1);

    Button(0)->click();  // First Page
    EXPECT_EQ(ActivePage(form), 0);
    // Pressed on page 0, so the new, empty page takes index 1 and the pages behind it move up by
    // one. The new page becomes the active one.
    Button(8)->click();  // New Page After Current
    EXPECT_EQ(ActivePage(form), 1);
    EXPECT_EQ(PagesOf(form).size(), original.size() + 1);
    EXPECT_TRUE(PagesOf(form).at(1).empty());
    // Pressed on the empty page 1: the second new page takes index 1 as well and pushes the first
    // to 2. The original pages behind page 0 have now moved by two, so with n = 3 the old page 2
    // is found at 4, which is n + 1.
    Button(7)->click();  // New Page Before Current
    EXPECT_EQ(ActivePage(form), 1);
    EXPECT_EQ(PagesOf(form).size(), original.size() + 2);
    EXPECT_EQ(PagesOf(form).at(n + 1), original.at(n - 1));
    EXPECT_EQ(Label(), QStringLiteral("Page 1"));
    // None of the presses so far may have asked or reported anything. It also makes sure that the
    // boxes counted below come from the delete.
    ASSERT_TRUE(boxes->Seen().empty());

    // Delete Page: the command's own question, then the deletion's.
    boxes->Queue({QMB::Yes, QMB::Yes});
    Button(6)->click();
    // Both answers were queued before the press because a box takes its answer as it opens. Two
    // boxes seen and an exhausted queue together show that neither question was skipped or asked
    // twice.
    ASSERT_EQ(boxes->Seen().size(), 2u);
    EXPECT_EQ(PagesOf(form).size(), original.size() + 1);
    const SeenBox& question = boxes->Seen()[0];
    EXPECT_EQ(question.text, QString::fromLatin1(kDeleteText));
    EXPECT_EQ(question.title, QStringLiteral("QuireAddin"));
    EXPECT_EQ(question.icon, QMB::Question);
    EXPECT_EQ(question.buttons, (QList<QMB::StandardButton>{QMB::Yes, QMB::No}));
    // No is the default, so a user who just presses Enter keeps the page.
    EXPECT_EQ(question.defaultButton, QMB::No);
    EXPECT_TRUE(boxes->Exhausted());

    // Answered No, nothing goes.
    boxes->Clear();
    // A single No is queued: the refusal of the first question must end the command before the
    // deletion puts its own. The list was cleared first so that the count is of this press alone.
    boxes->Queue({QMB::No});
    Button(6)->click();
    EXPECT_EQ(boxes->Seen().size(), 1u);
    EXPECT_EQ(PagesOf(form).size(), original.size() + 1);
}

TEST_F(StudioTest, AnErrorOfACommandIsReportedInOneOkBox) {
    OpenWizard();
    // The wizard refuses every ActivePage write from now on.
    Wizard().SetWizardBehaviour(testing_support::FixtureWizardBehaviour::RefusingActivePage());
    // The refusal surfaces while the press is being handled, so the answer has to be waiting
    // before the click.
    boxes->Queue({QMB::Ok});
    Button(2)->click();
    ASSERT_EQ(boxes->Seen().size(), 1u);
    EXPECT_TRUE(boxes->Seen()[0].text.startsWith(QStringLiteral("Error 380:")));
    EXPECT_EQ(boxes->Seen()[0].buttons, (QList<QMB::StandardButton>{QMB::Ok}));
    EXPECT_EQ(boxes->Seen()[0].icon, QMB::NoIcon);
    EXPECT_EQ(boxes->Seen()[0].title, QStringLiteral("QuireAddin"));
    EXPECT_EQ(Label(), QStringLiteral("Page 1"));
    // Nothing changed, so there is nothing to undo.
    EXPECT_EQ(window->UndoStack()->count(), 0);
}

TEST_F(StudioTest, UndoAndRedoTakeAWholePressBackAndTheNavigatorGoesOn) {
    OpenWizard();
    const std::size_t pages = PagesOf(Wizard()).size();
    const std::int32_t active = ActivePage(Wizard());
    // The snapshot is the form's text as it would be written now. Comparing it covers the whole
    // form at once, including what PagesOf and ActivePage do not look at.
    const std::string before = window->CurrentSession().Snapshot(WizardIndex());
    Button(8)->click();  // New Page After Current: a page added, renumbered, ActivePage written
    EXPECT_EQ(PagesOf(Wizard()).size(), pages + 1);
    const std::string after = window->CurrentSession().Snapshot(WizardIndex());
    // One press changes the controls, their indices and ActivePage, yet it has to become one
    // entry. This is asserted, because the undo below expects to take the whole press back in one
    // step.
    ASSERT_EQ(window->UndoStack()->count(), 1);
    // The entry and the status bar say which pages took another index.
    EXPECT_EQ(window->UndoStack()->undoText(),
              QString::fromUtf8("New Page After Current (renumbered fpgPage 1\u21922, 2\u21923)"));
    // Two ways of counting stand side by side: fpgPage(1) is the array index from 0, while page 2
    // of 4 counts from 1. The arrows are not Latin-1 characters, hence fromUtf8.
    EXPECT_EQ(window->statusBar()->currentMessage(),
              QString::fromUtf8("renumbered fpgPage 1\u21922, 2\u21923; added fpgPage(1); shows "
                                "fpgPage(1), page 2 of 4"));

    window->findChild<QAction*>(QStringLiteral("undoAction"))->trigger();
    EXPECT_EQ(window->CurrentSession().Snapshot(WizardIndex()), before);
    EXPECT_EQ(PagesOf(Wizard()).size(), pages);
    // The undo brought the form back to the text on disk, so the session must count as unchanged
    // again.
    EXPECT_FALSE(window->CurrentSession().HasChanges());
    // The surface shows the restored designer, and the add-in works on it.
    EXPECT_EQ(window->Surface()->Designer().get(), &Wizard());
    ASSERT_TRUE(Button(2)->isEnabled());
    Button(2)->click();
    EXPECT_EQ(ActivePage(Wizard()), active + 1);
    // A new press after an undo drops the redo.
    EXPECT_EQ(window->UndoStack()->count(), 1);
    window->findChild<QAction*>(QStringLiteral("undoAction"))->trigger();
    EXPECT_EQ(ActivePage(Wizard()), active);

    // Again, with redo.
    Button(8)->click();
    window->findChild<QAction*>(QStringLiteral("undoAction"))->trigger();
    window->findChild<QAction*>(QStringLiteral("redoAction"))->trigger();
    // The second press started from the same state as the first one, so the text recorded after
    // the first is the right one to compare the redo with.
    EXPECT_EQ(window->CurrentSession().Snapshot(WizardIndex()), after);
    EXPECT_EQ(PagesOf(Wizard()).size(), pages + 1);
}

TEST_F(StudioTest, SaveWritesTheEditedFormAndOnlyIt) {
    OpenWizard();
    // The two files are read before the edit so that the save can be shown to leave them byte for
    // byte as they were.
    const std::string about = workspace.Read("frmAbout.frm");
    const std::string project = workspace.Read("Wizard.vbp");
    const std::size_t before = PagesOf(Wizard()).size();
    // Starting from the first page fixes where the new page lands: at index 1, which the reread
    // form is checked for below.
    Button(0)->click();
    Button(8)->click();
    ASSERT_TRUE(window->CurrentSession().HasChanges());
    EXPECT_TRUE(window->isWindowModified());
    // Taken before the save, so the file is compared with the edits as they stood and not with a
    // text that the save itself may have changed.
    const std::string expected = window->CurrentSession().Snapshot(WizardIndex());
    ASSERT_TRUE(window->Files().Save());
    EXPECT_FALSE(window->isWindowModified());
    EXPECT_EQ(workspace.Read("frmWizard.frm"), expected);
    EXPECT_EQ(workspace.Read("frmAbout.frm"), about);
    EXPECT_EQ(workspace.Read("Wizard.vbp"), project);

    // What is on disk reads back as the edited form.
    auto reread = host::files::FormDocument::Open(workspace.File("frmWizard.frm"));
    auto pages = PagesOf(*reread->GetDesigner());
    EXPECT_EQ(pages.size(), before + 1);
    EXPECT_TRUE(pages.at(1).empty());
    EXPECT_EQ(ActivePage(*reread->GetDesigner()), 1);
    // Lines end as the file's other lines do.
    EXPECT_EQ(workspace.Read("frmWizard.frm").find("\n\n"), std::string::npos);
}

TEST_F(StudioTest, SaveRefusesAFileChangedOnDiskAndWritesNothing) {
    OpenWizard();
    Button(8)->click();
    const std::string edited = "VERSION 5.00\r\nchanged by someone else\r\n";
    // Written past the studio, as another program would do. The edit before it matters too: it
    // gives the save something to write, and so a conflict to report.
    formfile::WriteFileAtomically(workspace.File("frmWizard.frm"), edited);
    boxes->Queue({QMB::Cancel});
    EXPECT_FALSE(window->Files().Save());
    ASSERT_EQ(boxes->Seen().size(), 1u);
    EXPECT_TRUE(boxes->Seen()[0].text.contains(QStringLiteral("changed on disk")));
    // The choices: save the edits elsewhere, reload, or cancel.
    EXPECT_EQ(boxes->Seen()[0].buttons,
              (QList<QMB::StandardButton>{QMB::Save, QMB::Cancel, QMB::Discard}));
    // The standard buttons carry other captions here: Save stands for Save As and Discard for
    // Reload. The tests that follow queue QMB::Discard to reload and QMB::Save to save elsewhere.
    EXPECT_EQ(boxes->Seen()[0].buttonTexts,
              (QStringList{QStringLiteral("Save As..."), QStringLiteral("Cancel"),
                           QStringLiteral("Reload")}));
    // Cancel loses nothing on either side: the other program's text stays on disk and the edits
    // stay in the session, still marked as unsaved.
    EXPECT_EQ(workspace.Read("frmWizard.frm"), edited);
    EXPECT_TRUE(window->CurrentSession().HasChanges());
}

TEST_F(StudioTest, AReloadThatFailsClosesTheProjectAndLeavesNothingToUndo) {
    OpenWizard();
    Button(8)->click();
    ASSERT_EQ(window->UndoStack()->count(), 1);
    formfile::WriteFileAtomically(workspace.File("frmWizard.frm"),
                                  "VERSION 5.00\r\nchanged by someone else\r\n");
    // Discard chooses the reload. The Ok is for the second box, which reports that the text now on
    // disk can't be read as a form.
    boxes->Queue({QMB::Discard, QMB::Ok});
    EXPECT_FALSE(window->Files().Save());
    ASSERT_EQ(boxes->Seen().size(), 2u);
    EXPECT_TRUE(boxes->Seen()[1].text.contains(QStringLiteral("frmWizard.frm")));
    EXPECT_FALSE(window->CurrentSession().IsOpen());
    // Undo steps of forms that are no longer open would restore into nothing.
    EXPECT_EQ(window->UndoStack()->count(), 0);
    // An undo on an empty stack does nothing. It is called to show that no leftover step runs
    // against the closed forms and raises another box.
    window->UndoStack()->undo();
    EXPECT_EQ(boxes->Seen().size(), 2u);
}

TEST_F(StudioTest, AConflictIsResolvedByReloadingOrBySavingTheEditsAsANewFile) {
    OpenWizard();
    const std::string original = workspace.Read("frmWizard.frm");
    std::string theirs = original;
    // 14 is the length of the caption with its two quotes, and the new caption is just as long.
    // The caption has to occur in the example form: without it find returns npos and replace
    // throws.
    theirs.replace(theirs.find("\"Order Wizard\""), 14, "\"Their Wizard\"");

    // Reload: the edits go, the form is what is on disk now, and there is nothing to undo.
    Button(8)->click();
    formfile::WriteFileAtomically(workspace.File("frmWizard.frm"), theirs);
    boxes->Queue({QMB::Discard});
    EXPECT_FALSE(window->Files().Save());
    EXPECT_EQ(workspace.Read("frmWizard.frm"), theirs);
    EXPECT_FALSE(window->CurrentSession().HasChanges());
    // The snapshot equals the text of the other program, so the reload took in the file and kept
    // nothing of the added page.
    EXPECT_EQ(window->CurrentSession().Snapshot(WizardIndex()), theirs);
    EXPECT_EQ(window->UndoStack()->count(), 0);
    EXPECT_EQ(window->Surface()->Designer().get(), &Wizard());
    // The reload makes new documents, so the selection has to be carried over by the component's
    // name.
    EXPECT_EQ(window->CurrentSession().Selected()->name, "frmWizard");

    // Save As: the edits go to a new file, the project names it, their file stays theirs.
    Button(8)->click();
    // The edits made on top of the reloaded form, which the new file must hold exactly.
    const std::string mine = window->CurrentSession().Snapshot(WizardIndex());
    std::string later = theirs;
    // The file has to change once more: after the reload the session agrees with the disk again,
    // and without another change the save would find no conflict to ask about.
    later.replace(later.find("\"Their Wizard\""), 14, "\"Later Wizar\"");
    formfile::WriteFileAtomically(workspace.File("frmWizard.frm"), later);
    QString suggested;
    // Stands in for the file dialog. It receives the path offered to the user, kept here for a
    // check, and returns the path chosen.
    window->Files().SetSaveAsChooser([&](const QString& offered) {
        suggested = offered;
        return QString::fromStdString(workspace.File("frmMine.frm").string());
    });
    boxes->Queue({QMB::Save});
    EXPECT_TRUE(window->Files().Save());
    EXPECT_TRUE(suggested.endsWith(QStringLiteral("frmWizard.frm")));
    EXPECT_EQ(workspace.Read("frmMine.frm"), mine);
    EXPECT_EQ(workspace.Read("frmWizard.frm"), later);
    EXPECT_FALSE(window->CurrentSession().HasChanges());
    // The project must name the new file, and name it in place of the old one. With both lines
    // present the project would hold the same form twice.
    EXPECT_NE(workspace.Read("Wizard.vbp").find("Form=frmMine.frm\r\n"), std::string::npos);
    EXPECT_EQ(workspace.Read("Wizard.vbp").find("Form=frmWizard.frm"), std::string::npos);

    // The session goes on in the new file.
    Button(2)->click();
    // The conflict is over: this save goes to the new file without a question, and the other
    // program's file is left alone.
    ASSERT_TRUE(window->Files().Save());
    EXPECT_EQ(workspace.Read("frmMine.frm"), window->CurrentSession().Snapshot(WizardIndex()));
    EXPECT_EQ(workspace.Read("frmWizard.frm"), later);
    boxes.reset();
    window.reset();
    // Opened from disk after the window is gone, so nothing of the session can help. The component
    // is still called frmWizard, because Save As changes the file and not the form's name.
    auto reopened = host::files::ProjectDocument::Open(workspace.Project());
    EXPECT_EQ(reopened->FindComponent("frmWizard")->file.filename(), "frmMine.frm");
}

TEST_F(StudioTest, SaveAsOfAFormFileMovesTheSessionToTheCopy) {
    window->StartAddIns();
    // Opens a form by itself, without a project around it, so there is no project line to rewrite
    // here and the session's own path is what moves.
    ASSERT_TRUE(window->OpenFile(QString::fromStdString(workspace.File("frmAbout.frm").string())));
    const std::string original = workspace.Read("frmAbout.frm");
    window->Files().SetSaveAsChooser([&](const QString&) {
        return QString::fromStdString((workspace.Root() / "copy.frm").string());
    });
    ASSERT_TRUE(window->findChild<QAction*>(QStringLiteral("saveAsAction"))->isEnabled());
    window->findChild<QAction*>(QStringLiteral("saveAsAction"))->trigger();
    // No edit was made, so the copy has to be the same bytes as the original.
    EXPECT_EQ(formfile::ReadFileBytes(workspace.Root() / "copy.frm"), original);
    EXPECT_EQ(window->CurrentSession().Path(), workspace.Root() / "copy.frm");
    EXPECT_TRUE(window->windowTitle().startsWith(QStringLiteral("copy.frm")));
    // Refused: a folder that does not exist. Nothing moves.
    window->Files().SetSaveAsChooser([&](const QString&) {
        // The folder is missing, so the write fails after the path was already chosen. The session
        // must move to a new path after a successful write and not before.
        return QString::fromStdString((workspace.Root() / "no" / "such.frm").string());
    });
    boxes->Queue({QMB::Ok});
    window->findChild<QAction*>(QStringLiteral("saveAsAction"))->trigger();
    ASSERT_EQ(boxes->Seen().size(), 1u);
    EXPECT_TRUE(boxes->Seen()[0].text.startsWith(QStringLiteral("The form was not saved.")));
    // Still the path of the first copy. A later save therefore goes to a file that exists.
    EXPECT_EQ(window->CurrentSession().Path(), workspace.Root() / "copy.frm");
    EXPECT_EQ(workspace.Read("frmAbout.frm"), original);
}

TEST_F(StudioTest, ClosingWithUnsavedEditsAsksFirst) {
    OpenWizard();
    Button(8)->click();
    const std::string onDisk = workspace.Read("frmWizard.frm");

    boxes->Queue({QMB::Cancel});
    // close() returns false when the window refuses to close, which is how Cancel shows here. The
    // add-in must still be connected after that, so disconnecting has to wait until the question
    // is answered.
    EXPECT_FALSE(window->close());
    ASSERT_EQ(boxes->Seen().size(), 1u);
    EXPECT_TRUE(boxes->Seen()[0].text.contains(QStringLiteral("frmWizard.frm")));
    EXPECT_EQ(boxes->Seen()[0].buttons,
              (QList<QMB::StandardButton>{QMB::Yes, QMB::No, QMB::Cancel}));
    EXPECT_TRUE(Entry()->Connect());

    boxes->Queue({QMB::Yes});
    EXPECT_TRUE(window->close());
    // Comparing with the text read before the close shows that Yes saved the form before the
    // window went.
    EXPECT_NE(workspace.Read("frmWizard.frm"), onDisk);
    // Closing disconnected the add-in, which stored that its window was open.
    host::RegistryFile registry(workspace.Root() / "registry.txt");
    host::RegistrySettings settings(registry);
    // The question mark is the default handed back when nothing is stored, so a missing entry
    // can't be mistaken for the stored value.
    EXPECT_EQ(
        settings.GetSetting("Microsoft Visual Basic AddIns", "QuireAddin", "DisplayOnConnect", "?"),
        "1");
}

TEST_F(StudioTest, WizardPagesMenuPressesTheButtonsWithTheirShortcuts) {
    OpenWizard();
    QMenu* menu = window->WizardTasks().WizardPagesMenu();
    // The button's index is read from the end of the action's object name: wizardPage3 gives 3.
    // toInt gives 0 for a name without a number, so names of another form would fall together and
    // the count of nine would fail.
    std::map<int, QAction*> actions;
    for (QAction* action : menu->actions())
        if (!action->isSeparator())
            actions[action->objectName().mid(QStringLiteral("wizardPage").size()).toInt()] = action;
    ASSERT_EQ(actions.size(), 9u);
    // A set drops duplicates, so nine keys for nine actions mean that no two commands share a
    // shortcut. Qt runs neither action when a shortcut is ambiguous.
    std::set<QKeySequence> keys;
    for (const auto& [index, action] : actions) {
        SCOPED_TRACE(index);
        EXPECT_EQ(action->text(), Button(index)->toolTip());
        EXPECT_FALSE(action->shortcut().isEmpty());
        keys.insert(action->shortcut());
        EXPECT_TRUE(action->isEnabled());
    }
    EXPECT_EQ(keys.size(), 9u);
    const int last = PagesOf(Wizard()).rbegin()->first;
    // Chosen from the menu, the command has the same effects as a press of the button: the page,
    // the navigator's label and the name of the undo step are all checked.
    actions.at(3)->trigger();  // Last Page
    EXPECT_EQ(ActivePage(Wizard()), last);
    EXPECT_EQ(Label(), QStringLiteral("Page %1").arg(last));
    EXPECT_EQ(window->UndoStack()->undoText(), QStringLiteral("Last Page"));

    // A form without a wizard: the navigator's buttons and the menu go disabled.
    ASSERT_TRUE(window->SelectComponent(QStringLiteral("frmAbout")));
    EXPECT_FALSE(Button(3)->isEnabled());
    for (QAction* action : window->WizardTasks().WizardPagesMenu()->actions()) {
        if (!action->isSeparator()) {
            EXPECT_FALSE(action->isEnabled());
        }
    }
}

TEST_F(StudioTest, ExplorerSelectsAndActivatesAndTheFocusEntersTheDocument) {
    OpenWizard();
    studio::ProjectExplorer* explorer = window->Docks().Explorer();
    const auto& entries = window->CurrentSession().Entries();
    // -1 marks a component that was not found. The numbers are positions in the session's entries,
    // which is also what the explorer's ItemOf takes.
    int about = -1, wizard = -1;
    for (int i = 0; i < static_cast<int>(entries.size()); ++i) {
        if (entries[static_cast<std::size_t>(i)].name == "frmAbout") about = i;
        if (entries[static_cast<std::size_t>(i)].name == "frmWizard") wizard = i;
    }
    ASSERT_GE(about, 0);
    explorer->setCurrentItem(explorer->ItemOf(about));
    ASSERT_NE(window->CurrentSession().Selected(), nullptr);
    EXPECT_EQ(window->CurrentSession().Selected()->name, "frmAbout");
    EXPECT_EQ(window->Surface()->Designer()->Name(), "frmAbout");
    // frmAbout has no wizard, so the navigator has nothing to act on and its buttons are off.
    EXPECT_FALSE(Button(0)->isEnabled());

    // Activation alone does not move the selection; with the window visible it tracks the
    // selected form again.
    emit explorer->itemActivated(explorer->ItemOf(wizard), 0);
    EXPECT_EQ(window->CurrentSession().Selected()->name, "frmAbout");
    explorer->setCurrentItem(explorer->ItemOf(wizard));
    EXPECT_TRUE(Button(0)->isEnabled());

    // The focus entering the document runs EnterFocus: with the wizard control gone the
    // probe fails and the buttons are disabled, with no message.
    auto wizMain = Wizard().NodeOf(std::dynamic_pointer_cast<platform::VBControl>(
        Wizard().Controls()->Item(std::string("wizMain"))));
    ASSERT_NE(wizMain, nullptr);
    // The control is taken out of the designer without a command of the navigator, so the buttons
    // still reflect a wizard that no longer exists. They stay so until something makes the add-in
    // look again.
    Wizard().Controls()->Remove(wizMain);
    // The focus goes to the surface first so that the move to the button is a move into the
    // document. The events are processed after each step to let the focus changes arrive.
    window->Surface()->setFocus();
    QApplication::processEvents();
    Button(0)->setFocus();
    QApplication::processEvents();
    EXPECT_FALSE(Button(0)->isEnabled());
    EXPECT_TRUE(boxes->Seen().empty());
}

TEST_F(StudioTest, RecentFilesAreKeptInTheUserSettings) {
    window->StartAddIns();
    const QString path = QString::fromStdString(workspace.Project().string());
    ASSERT_TRUE(window->OpenFile(path));
    // value(0) gives an empty string for an empty list, where indexing would fail hard, so a
    // missing entry shows as a plain mismatch.
    EXPECT_EQ(window->Files().RecentFiles().value(0), QFileInfo(path).absoluteFilePath());
    boxes.reset();
    window.reset();
    // A second window built from the same options reads the same stored settings. The first is
    // destroyed before that, so the list can come from the stored settings alone.
    studio::StudioWindow again(workspace.Options());
    ASSERT_FALSE(again.Files().RecentMenu()->actions().isEmpty());
    EXPECT_TRUE(again.Files().RecentMenu()->actions()[0]->text().endsWith(
        QFileInfo(path).absoluteFilePath()));
}

TEST_F(StudioTest, AFileThatCannotBeReadIsReportedAndNothingOpens) {
    const auto bad = workspace.Root() / "broken.frm";
    // The form has a Begin without its End, so the text can be read but not parsed.
    formfile::WriteFileAtomically(bad, "VERSION 5.00\r\nBegin VB.Form frmBroken\r\n");
    boxes->Queue({QMB::Ok});
    EXPECT_FALSE(window->OpenFile(QString::fromStdString(bad.string())));
    ASSERT_EQ(boxes->Seen().size(), 1u);
    EXPECT_TRUE(boxes->Seen()[0].text.contains(QStringLiteral("broken.frm")));
    EXPECT_EQ(boxes->Seen()[0].icon, QMB::Critical);
    // Nothing half loaded may stay open after the failure.
    EXPECT_FALSE(window->CurrentSession().IsOpen());
}

TEST_F(StudioTest, AClickOrTheObjectListSelectsAndThePropertiesWindowShowsItsValues) {
    OpenWizard();
    Button(2)->click();  // the page with the text boxes
    ClickOn(CentreOf("txtName"));
    ASSERT_NE(window->SelectedControl(), nullptr);
    EXPECT_EQ(window->SelectedControl()->ControlName(), "txtName");
    EXPECT_EQ(window->Surface()->Selected(), window->SelectedControl());
    // The numbers are twips as the file has them, not pixels. Index is expected to be empty
    // because txtName is in no array; the row itself must be there, since Shown gives another text
    // for a missing one.
    const std::pair<const char*, const char*> rows[] = {
        {"(Name)", "txtName"}, {"Class", "VB.TextBox"}, {"Index", ""},     {"TabIndex", "6"},
        {"Left", "1560"},      {"Top", "240"},          {"Width", "3735"}, {"Height", "285"},
        {"Text", "Customer"},  {"Visible", "True"},
    };
    for (const auto& [property, value] : rows)
        EXPECT_EQ(Shown(property), QString::fromLatin1(value)) << property;
    EXPECT_EQ(window->Docks().Properties()->ObjectList()->currentText(),
              QStringLiteral("txtName TextBox"));

    // The list holds the form and every control in file order, hidden pages too.
    QComboBox* list = window->Docks().Properties()->ObjectList();
    EXPECT_EQ(list->itemText(0), QStringLiteral("frmWizard Form"));
    const int page = list->findText(QStringLiteral("fpgPage(2) FolioPage"));
    // findText gives -1 for a missing entry and row 0 is the form, so a value above 0 rules out
    // both.
    ASSERT_GT(page, 0);
    // Setting the current index in code does not raise activated, which Qt keeps for a choice by
    // the user, so the signal is raised by hand. The page chosen has index 2 while page 1 is the
    // active one: a hidden page can be selected here.
    emit list->activated(page);
    EXPECT_EQ(Shown("(Name)"), QStringLiteral("fpgPage"));
    EXPECT_EQ(Shown("Index"), QStringLiteral("2"));
    EXPECT_EQ(Shown("_ExtentX"), QStringLiteral("11668"));

    // A click on the form's ground selects the form: its own lines, enum values with the
    // names VB wrote.
    ClickOn(
        window->Surface()->WidgetPoint(window->Surface()->FormRect().bottomLeft() + QPoint(4, -4)));
    // Null is how the window says that the form itself is selected. The click was made 4 pixels
    // inside the bottom left corner, on ground that no control covers.
    EXPECT_EQ(window->SelectedControl(), nullptr);
    EXPECT_EQ(list->currentIndex(), 0);
    EXPECT_EQ(Shown("Class"), QStringLiteral("VB.Form"));
    EXPECT_EQ(Shown("BorderStyle"), QStringLiteral("3 - Fixed Dialog"));
    EXPECT_EQ(Shown("MaxButton"), QStringLiteral("False"));
    EXPECT_TRUE(window->Docks().Properties()->ValueItem(QStringLiteral("Caption"))->flags() &
                Qt::ItemIsEditable);

    // The selection is of the form shown: another form starts with itself selected.
    ASSERT_TRUE(window->SelectComponent(QStringLiteral("frmAbout")));
    EXPECT_EQ(Shown("(Name)"), QStringLiteral("frmAbout"));
}

TEST_F(StudioTest, APropertyEditGoesThroughTheDesignerIsOneUndoStepAndIsSaved) {
    OpenWizard();
    Button(2)->click();
    window->SelectControl(Find(Wizard(), "txtName"));
    // The Forward press has already left its own step, so the edits are counted from here and not
    // from zero.
    const int steps = window->UndoStack()->count();
    const std::string original = window->CurrentSession().Snapshot(WizardIndex());

    Type("Text", QStringLiteral("Jane Doe"));
    EXPECT_EQ(host::StringPropertyOf(*Find(Wizard(), "txtName"), "Text"), "Jane Doe");
    EXPECT_EQ(Shown("Text"), QStringLiteral("Jane Doe"));
    ASSERT_EQ(window->UndoStack()->count(), steps + 1);
    EXPECT_EQ(window->UndoStack()->undoText(), QStringLiteral("Set txtName.Text"));
    // The cell and the designer could both be right while the drawing is stale, so the text is
    // looked for in the surface's items as well.
    bool drawn = false;
    for (const auto& item : window->Surface()->Items())
        drawn = drawn || (item.node->ControlName() == "txtName" && item.text == "Jane Doe");
    EXPECT_TRUE(drawn);

    window->findChild<QAction*>(QStringLiteral("undoAction"))->trigger();
    EXPECT_EQ(host::StringPropertyOf(*Find(Wizard(), "txtName"), "Text"), "Customer");
    EXPECT_EQ(Shown("Text"), QStringLiteral("Customer"));
    // An undo replaces the controls, so the selection has to find its control again by name. The
    // test looks the control up anew for the same reason.
    EXPECT_EQ(window->SelectedControl()->ControlName(), "txtName");
    window->findChild<QAction*>(QStringLiteral("redoAction"))->trigger();
    EXPECT_EQ(Shown("Text"), QStringLiteral("Jane Doe"));

    Type("Visible", QStringLiteral("False"));
    ASSERT_TRUE(window->Files().Save());
    // The edits change only their lines (beside the press), written as VB writes them.
    std::string expected = original;
    // The old text must occur, or the expected file would silently stay unedited. The assertion
    // leaves the lambda before replace is called with npos.
    auto replace = [&](const std::string& from, const std::string& to) {
        const auto at = expected.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        expected.replace(at, from.size(), to);
    };
    // The file has no Visible line while the value is the default, True. Set to False, the
    // property gets a new line in its alphabetical place after Top, with the value 0 and the
    // comment that VB adds.
    replace("Text            =   \"Customer\"\r\n            Top             =   240\r\n",
            "Text            =   \"Jane Doe\"\r\n            Top             =   240\r\n"
            "            Visible         =   0   'False\r\n");
    EXPECT_EQ(workspace.Read("frmWizard.frm"), expected);
}

TEST_F(StudioTest, ARefusedPropertyValueIsShownAndChangesNothing) {
    OpenWizard();
    Button(2)->click();
    const int steps = window->UndoStack()->count();
    struct Case {
        const char* property;
        const char* typed;
        const char* box;  // the start of the message shown
    };
    // Two kinds of refusal are told apart by the message. Text that can't be turned into the
    // property's type, such as six for a number, is answered with the words about no value. A
    // value that converts but breaks a rule, such as -5 or 40000, comes back as an error of the
    // designer.
    const Case cases[] = {
        {"Width", "-5", "Error 380:"},    // the designer's size rule
        {"(Name)", "txtEmail", "Error"},  // a name another control holds
        {"(Name)", "1st", "Error 380:"},  // no identifier
        {"TabIndex", "six", "'six' is no value for txtName.TabIndex."},
        {"Visible", "maybe", "'maybe' is no value for txtName.Visible."},
        {"Index", "40000", "Error 380:"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        window->SelectControl(Find(Wizard(), "txtName"));
        const std::string before = window->CurrentSession().Snapshot(WizardIndex());
        const QString shown = Shown(QString::fromLatin1(c.property));
        // Clears the boxes of the case before, so that the count of one below belongs to this
        // case.
        boxes->Clear();
        boxes->Queue({QMB::Ok});
        Type(QString::fromLatin1(c.property), QString::fromLatin1(c.typed));
        ASSERT_EQ(boxes->Seen().size(), 1u);
        EXPECT_TRUE(boxes->Seen()[0].text.startsWith(QString::fromLatin1(c.box)))
            << boxes->Seen()[0].text.toStdString();
        // A refusal must leave three things alone: the form's text, the cell, which shows its
        // earlier value again instead of the typed one, and the undo stack.
        EXPECT_EQ(window->CurrentSession().Snapshot(WizardIndex()), before);
        EXPECT_EQ(Shown(QString::fromLatin1(c.property)), shown);
        EXPECT_EQ(window->UndoStack()->count(), steps);
    }
    // A rename is followed by the selection.
    Type("(Name)", QStringLiteral("txtCustomer"));
    ASSERT_NE(window->SelectedControl(), nullptr);
    EXPECT_EQ(window->SelectedControl()->ControlName(), "txtCustomer");
    EXPECT_EQ(window->Docks().Properties()->ObjectList()->currentText(),
              QStringLiteral("txtCustomer TextBox"));
}

TEST_F(StudioTest, TheWizardsMenuRunsTheNavigatorsButtonsAndTheSurfaceNamesThePage) {
    window->StartAddIns();
    ASSERT_TRUE(window->OpenFile(QString::fromStdString(workspace.Project().string())));
    ASSERT_TRUE(window->SelectComponent(QStringLiteral("frmWizard")));
    const host::ControlNode* wizard = Find(Wizard(), "wizMain");
    // The name carries the array index from 0 and the position counts from 1, so index 0 is page 1
    // of 3.
    EXPECT_EQ(window->Surface()->PageContext(*wizard), QStringLiteral("fpgPage(0), page 1 of 3"));

    // Before the navigator is open the menu offers what opens it.
    RightClickOn(CentreOf("wizMain"));
    ASSERT_NE(window->WizardTasks().WizardMenu(), nullptr);
    QAction* open = nullptr;
    // The action is found by the caption of the add-in's toolbar button, so the menu and the
    // toolbar must use the same words.
    for (QAction* action : window->WizardTasks().WizardMenu()->actions())
        if (action->text() == kButtonCaption) open = action;
    ASSERT_NE(open, nullptr);
    // Hidden before the trigger, in the order in which a real choice closes the menu and then runs
    // the command. The action has to outlive the hiding.
    window->WizardTasks().WizardMenu()->hide();
    open->trigger();
    ASSERT_NE(Dock(), nullptr);
    EXPECT_TRUE(Dock()->isVisible());
    ASSERT_TRUE(window->SelectComponent(QStringLiteral("frmWizard")));

    // On a control of the page as on the wizard: the nine commands, as enabled as the buttons.
    RightClickOn(CentreOf("lblWelcome"));
    // The right click also selects the control under it, as a left click does, so the menu and the
    // Properties window speak of the same place.
    EXPECT_EQ(window->SelectedControl(), Find(Wizard(), "lblWelcome"));
    std::map<int, QAction*> commands;
    for (QAction* action : window->WizardTasks().WizardMenu()->actions())
        if (!action->isSeparator())
            commands[action->objectName().mid(QStringLiteral("wizardPage").size()).toInt()] =
                action;
    ASSERT_EQ(commands.size(), 9u);
    for (const auto& [index, action] : commands) {
        SCOPED_TRACE(index);
        EXPECT_EQ(action->text(), Button(index)->toolTip());
        // Compared with the button instead of a fixed value, so the menu must follow the
        // navigator's state on whichever page is active.
        EXPECT_EQ(action->isEnabled(), Button(index)->isEnabled());
    }
    window->WizardTasks().WizardMenu()->hide();

    commands.at(2)->trigger();  // Forward One Page
    EXPECT_EQ(ActivePage(Wizard()), 1);
    EXPECT_EQ(window->UndoStack()->undoText(), QStringLiteral("Forward One Page"));
    EXPECT_EQ(window->Surface()->PageContext(*Find(Wizard(), "wizMain")),
              QStringLiteral("fpgPage(1), page 2 of 3"));
    EXPECT_EQ(Label(), QStringLiteral("Page 1"));

    // Delete asks the add-in's own question.
    RightClickOn(CentreOf("txtName"));
    QAction* remove = nullptr;
    for (QAction* action : window->WizardTasks().WizardMenu()->actions())
        if (action->objectName() == QStringLiteral("wizardPage6")) remove = action;
    ASSERT_NE(remove, nullptr);
    window->WizardTasks().WizardMenu()->hide();
    // The single No answers the add-in's question. Three pages are still there afterwards, so the
    // command from the menu stops where the button's does.
    boxes->Queue({QMB::No});
    remove->trigger();
    ASSERT_EQ(boxes->Seen().size(), 1u);
    EXPECT_EQ(boxes->Seen()[0].text, QString::fromLatin1(kDeleteText));
    EXPECT_EQ(boxes->Seen()[0].title, QStringLiteral("QuireAddin"));
    EXPECT_EQ(PagesOf(Wizard()).size(), 3u);

    // Outside the wizard there is no such menu.
    const int before = static_cast<int>(window->WizardTasks().WizardMenu()->actions().size());
    RightClickOn(CentreOf("cmdCancel"));
    EXPECT_FALSE(window->WizardTasks().WizardMenu()->isVisible());
    EXPECT_EQ(window->WizardTasks().WizardMenu()->actions().size(), before);
}

TEST_F(StudioTest, ALargeFormScrollsBesideTheDockAndZoomKeepsClicksOnTheirControls) {
    OpenWizard();
    const auto large = workspace.Root() / "frmLarge.frm";
    // At 15 twips to the pixel the form is 1500 by 1000 pixels, more than the window of 900 by 600
    // can show. The button lies at 1400, 950, near the far corner, so it starts out of view in
    // both directions.
    formfile::WriteFileAtomically(large,
                                  "VERSION 5.00\r\n"
                                  "Begin VB.Form frmLarge \r\n"
                                  "   Caption         =   \"Large\"\r\n"
                                  "   ClientHeight    =   15000\r\n"
                                  "   ClientWidth     =   22500\r\n"
                                  "   Begin VB.CommandButton cmdFar \r\n"
                                  "      Caption         =   \"Far\"\r\n"
                                  "      Height          =   495\r\n"
                                  "      Left            =   21000\r\n"
                                  "      TabIndex        =   0\r\n"
                                  "      Top             =   14250\r\n"
                                  "      Width           =   1215\r\n"
                                  "   End\r\n"
                                  "End\r\n");
    window->resize(900, 600);
    ASSERT_TRUE(window->OpenFile(QString::fromStdString(large.string())));
    ASSERT_TRUE(Dock()->isVisible());
    // The layout and the scroll bars' ranges are settled by posted events, which have to run
    // before anything is measured.
    QApplication::processEvents();
    QScrollArea* area = window->SurfaceArea();
    // The dock takes its own room: it never lies over the form's area.
    EXPECT_FALSE(Dock()->geometry().intersects(area->geometry()));
    EXPECT_GT(area->horizontalScrollBar()->maximum(), 0);
    EXPECT_GT(area->verticalScrollBar()->maximum(), 0);
    // The widget has to be at least as large as the form drawn on it. Otherwise the scroll area
    // could not reach the form's far edge.
    EXPECT_GE(window->Surface()->width(), window->Surface()->FormRect().right());
    EXPECT_GE(window->Surface()->height(), window->Surface()->FormRect().bottom());

    // A control chosen from the Properties window's list is scrolled into view.
    area->horizontalScrollBar()->setValue(0);
    area->verticalScrollBar()->setValue(0);
    QComboBox* list = window->Docks().Properties()->ObjectList();
    emit list->activated(list->findText(QStringLiteral("cmdFar CommandButton")));
    QApplication::processEvents();
    EXPECT_GT(area->horizontalScrollBar()->value(), 0);
    EXPECT_TRUE(area->viewport()->rect().contains(
        window->Surface()->mapTo(area->viewport(), CentreOf("cmdFar"))));

    // The far corner can be scrolled to and clicked.
    for (double zoom : {1.0, 1.25}) {
        SCOPED_TRACE(zoom);
        // Asked for again in each pass, because the same control lies at another widget point once
        // the zoom has changed.
        const QPoint far = CentreOf("cmdFar");
        area->ensureVisible(far.x(), far.y());
        QApplication::processEvents();
        EXPECT_TRUE(
            area->viewport()->rect().contains(window->Surface()->mapTo(area->viewport(), far)));
        ClickOn(far);
        ASSERT_NE(window->SelectedControl(), nullptr);
        EXPECT_EQ(window->SelectedControl()->ControlName(), "cmdFar");
        ClickOn(
            window->Surface()->WidgetPoint(window->Surface()->FormRect().topLeft() + QPoint(4, 4)));
        EXPECT_EQ(window->SelectedControl(), nullptr);
        const QSize before = window->Surface()->sizeHint();
        // The first pass ends by zooming in, so the second runs at 1.25. The loop's values do not
        // set the zoom; they label the pass and keep the second from zooming further.
        if (zoom == 1.0) {
            window->findChild<QAction*>(QStringLiteral("zoomInAction"))->trigger();
            QApplication::processEvents();
            EXPECT_EQ(window->Surface()->Zoom(), 1.25);
            // The form's scaled size is rounded to whole pixels, hence the tolerance of 2.
            EXPECT_NEAR(window->Surface()->sizeHint().width(), before.width() * 1.25, 2);
            EXPECT_GE(window->Surface()->width(), window->Surface()->sizeHint().width());
        }
    }
}

TEST_F(StudioTest, ViewOpensTheAddInsWindowThroughItsButtonAndDeadButtonsAreDisabled) {
    window->StartAddIns();
    QAction* entry = window->Docks().ToolWindowAction(kButtonCaption);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->toolTip(), kButtonCaption);
    EXPECT_TRUE(window->findChild<QMenu*>(QStringLiteral("viewMenu"))->actions().contains(entry));
    ASSERT_NE(Dock(), nullptr);
    EXPECT_FALSE(Dock()->isVisible());
    entry->trigger();
    EXPECT_TRUE(Dock()->isVisible());

    // The Standard bar: what the studio has a command for works, the rest is unavailable.
    struct Case {
        const char* caption;
        bool enabled;
    };
    const Case cases[] = {
        {"Add Standard EXE Project", false},
        {"Add Form", false},
        {"Menu Editor", false},
        {"Open Project", true},
        {"Save Project", true},
        {"Start", false},
        {"Break", false},
        {"End", false},
        {"Project Explorer", true},
        {"Properties Window", true},
        {"Toolbox", false},
        {"QuireAddin Window", true},
    };
    // Keyed by the action's text, so that the table can name buttons by their captions.
    std::map<QString, QAction*> buttons;
    for (QAction* action : window->Docks().CommandBarToolbar(2)->actions())
        buttons[action->text()] = action;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.caption);
        // Has to be fatal: operator[] on a missing caption would insert a null action, and the
        // next line would use it.
        ASSERT_TRUE(buttons.count(QString::fromLatin1(c.caption)));
        EXPECT_EQ(buttons[QString::fromLatin1(c.caption)]->isEnabled(), c.enabled);
    }
    auto* properties = window->findChild<QDockWidget*>(QStringLiteral("propertiesDock"));
    // The dock is hidden first, so that its being visible afterwards is the button's doing.
    properties->hide();
    buttons[QStringLiteral("Properties Window")]->trigger();
    EXPECT_TRUE(properties->isVisible());
    // The hidden bars hold only the environment's commands: all unavailable.
    for (int bar = 3; window->Docks().CommandBarToolbar(bar); ++bar)
        for (QAction* action : window->Docks().CommandBarToolbar(bar)->actions()) {
            // The bars are numbered from 1 with the Standard bar as 2, so the loop starts at 3. It
            // ends at the first number that has no toolbar.
            EXPECT_FALSE(action->isEnabled()) << action->text().toStdString();
        }
}

TEST_F(StudioTest, TheCodePageIsChosenUnderViewAndKeptForTheProject) {
    window->StartAddIns();
    // "ページ" in Shift-JIS, then "表", whose trail byte is a backslash.
    const auto file = workspace.Root() / "frmJapan.frm";
    formfile::WriteFileAtomically(file,
                                  "VERSION 5.00\r\n"
                                  "Begin VB.Form frmJapan \r\n"
                                  "   Caption         =   \"\x83\x79\x81\x5B\x83\x57\"\r\n"
                                  "   ClientHeight    =   3000\r\n"
                                  "   ClientWidth     =   4000\r\n"
                                  "   Begin VB.Label lblTitle \r\n"
                                  "      Caption         =   \"\x95\x5C\"\r\n"
                                  "      Height          =   255\r\n"
                                  "      Left            =   120\r\n"
                                  "      TabIndex        =   0\r\n"
                                  "      Top             =   120\r\n"
                                  "      Width           =   1215\r\n"
                                  "   End\r\n"
                                  "End\r\n");
    const QString path = QString::fromStdString(file.string());
    ASSERT_TRUE(window->OpenFile(path));
    EXPECT_EQ(window->CurrentSession().CodePage(), formfile::CodePage::Windows1252);
    QMenu* menu = window->Files().CodePageMenu();
    // Exactly the host's pages, in its order.
    QStringList numbers, known;
    // An entry's text starts with the number of the code page, so the part before the first space
    // is enough for the comparison. Both lists are compared in order, not as sets.
    for (QAction* action : menu->actions()) numbers << action->text().section(' ', 0, 0);
    for (formfile::CodePage page : host::files::KnownCodePages())
        known << QString::number(static_cast<int>(page));
    EXPECT_EQ(numbers, known);
    EXPECT_TRUE(known.contains(QStringLiteral("932")));
    EXPECT_TRUE(window->findChild<QAction*>(QStringLiteral("codePage1252"))->isChecked());

    window->findChild<QAction*>(QStringLiteral("codePage932"))->trigger();
    EXPECT_EQ(window->CurrentSession().CodePage(), formfile::CodePage::Japanese);
    EXPECT_TRUE(window->findChild<QAction*>(QStringLiteral("codePage932"))->isChecked());
    window->SelectControl(Find(*window->Surface()->Designer(), "lblTitle"));
    // The two bytes of the caption are now one character. Read in Windows-1252 they were two, the
    // second of them a backslash.
    EXPECT_EQ(Shown("Caption"), QString::fromUtf8("\u8868"));
    bool drawn = false;
    for (const auto& item : window->Surface()->Items())
        drawn = drawn || item.text == QString::fromUtf8("\u8868");
    EXPECT_TRUE(drawn);

    // Typed text is written in the code page; what it cannot hold is refused.
    Type("Caption", QString::fromUtf8("\u8868 2"));
    // Queued after the first edit, which must go through without a box. The euro sign has no place
    // in code page 932, so the second edit is refused instead of being written as a substitute.
    boxes->Queue({QMB::Ok});
    Type("Caption", QString::fromUtf8("\u20AC"));
    ASSERT_EQ(boxes->Seen().size(), 1u);
    EXPECT_TRUE(boxes->Seen()[0].text.contains(QStringLiteral("is no value for lblTitle.Caption")));
    ASSERT_TRUE(window->Files().Save());
    // The file holds the two bytes of the character, not its UTF-8 form. The space after \x5C is
    // needed in the literal as well: a hexadecimal escape takes in any hex digits that follow it.
    EXPECT_NE(formfile::ReadFileBytes(file).find("Caption         =   \"\x95\x5C 2\""),
              std::string::npos);

    // Reading the project again in another page would drop unsaved edits: it asks first.
    Type("Caption", QStringLiteral("3"));
    boxes->Clear();
    boxes->Queue({QMB::Cancel});
    window->findChild<QAction*>(QStringLiteral("codePage1252"))->trigger();
    ASSERT_EQ(boxes->Seen().size(), 1u);
    EXPECT_TRUE(boxes->Seen()[0].text.startsWith(QStringLiteral("Save changes")));
    EXPECT_EQ(window->CurrentSession().CodePage(), formfile::CodePage::Japanese);
    // Triggering a checkable entry moves the check mark to it at once. After a Cancel the mark has
    // to be put back, or the menu would name a code page that is not in use.
    EXPECT_TRUE(window->findChild<QAction*>(QStringLiteral("codePage932"))->isChecked());
    EXPECT_TRUE(window->CurrentSession().HasChanges());
    // Leaves the session without unsaved edits before the window is destroyed.
    ASSERT_TRUE(window->Files().Save());

    // The choice is the project's, in the user's settings: the next start reads it so.
    boxes.reset();
    window.reset();
    // Built from the same options, so it reads the settings that the first window stored. The file
    // is opened without naming a code page, and the page must come from there.
    studio::StudioWindow again(workspace.Options());
    ASSERT_TRUE(again.OpenFile(path));
    EXPECT_EQ(again.CurrentSession().CodePage(), formfile::CodePage::Japanese);
    EXPECT_TRUE(again.findChild<QAction*>(QStringLiteral("codePage932"))->isChecked());
    // Another project still opens in the default.
    ASSERT_TRUE(again.OpenFile(QString::fromStdString(workspace.Project().string())));
    EXPECT_EQ(again.CurrentSession().CodePage(), formfile::CodePage::Windows1252);
}

TEST_F(StudioTest, UndoReadsTheFormAgainInTheProjectsCodePage) {
    window->StartAddIns();
    // A caption whose double-byte character ends in a quote: one string in Shift-JIS, an
    // unterminated one in Windows-1252.
    const auto file = workspace.Root() / "frmQuote.frm";
    // In the file the caption is a quote, the byte 83 and two more quotes. In Shift-JIS the byte
    // 83 takes the next quote as its second half and the last quote ends the string. In
    // Windows-1252 the two quotes are an escaped one, and the string has no end.
    formfile::WriteFileAtomically(file,
                                  "VERSION 5.00\r\nBegin VB.Form frmQuote \r\n"
                                  "   Begin VB.Label lblQuote \r\n"
                                  "      Caption         =   \"\x83\"\"\r\n"
                                  "   End\r\n"
                                  "   Begin VB.Label lblPlain \r\n"
                                  "      Caption         =   \"x\"\r\n"
                                  "   End\r\n"
                                  "End\r\n");
    // The code page is passed in because the file can't be read in the default one.
    ASSERT_TRUE(window->Files().OpenFile(QString::fromStdString(file.string()),
                                         formfile::CodePage::Japanese));
    const std::string before = window->CurrentSession().Snapshot(0);
    window->SelectControl(Find(*window->Surface()->Designer(), "lblPlain"));
    // The edit is made on the plain label, while the undo has to read the text of the whole form
    // again, lblQuote included. Reading it in the wrong code page would fail there and raise a
    // box.
    Type("Caption", QStringLiteral("y"));
    ASSERT_NE(window->CurrentSession().Snapshot(0), before);
    window->findChild<QAction*>(QStringLiteral("undoAction"))->trigger();
    EXPECT_TRUE(boxes->Seen().empty());
    EXPECT_EQ(window->CurrentSession().Snapshot(0), before);
    EXPECT_EQ(Shown("Caption"), QStringLiteral("x"));
    // The value is kept as the two bytes of the file, the lead byte and the quote after it.
    EXPECT_EQ(host::StringPropertyOf(*Find(*window->Surface()->Designer(), "lblQuote"), "Caption"),
              "\x83\"");
}

TEST_F(StudioTest, AUserControlIsLoadedAsOneWithItsDesigner) {
    window->StartAddIns();
    const auto folder = workspace.Root() / "controls";
    // The project gets a folder of its own, because the file names in it are given without a path
    // and are found beside the project.
    fs::create_directories(folder);
    formfile::WriteFileAtomically(folder / "Controls.vbp",
                                  "Type=Control\r\nForm=frmHost.frm\r\n"
                                  "UserControl=ctlDial.ctl\r\nName=\"Controls\"\r\n");
    formfile::WriteFileAtomically(folder / "frmHost.frm",
                                  "VERSION 5.00\r\nBegin VB.Form frmHost \r\nEnd\r\n");
    formfile::WriteFileAtomically(folder / "ctlDial.ctl",
                                  "VERSION 5.00\r\nBegin VB.UserControl ctlDial \r\n"
                                  "   Begin VB.Label lblFace \r\n"
                                  "      Caption         =   \"12\"\r\n"
                                  "   End\r\n"
                                  "End\r\n");
    ASSERT_TRUE(window->OpenFile(QString::fromStdString((folder / "Controls.vbp").string())));
    auto project = window->CurrentSession().Project();
    struct Case {
        const char* name;
        platform::ComponentType type;
    };
    // The form is checked beside the control to show that the type comes from the kind of project
    // line and not from a default. Both must have a designer.
    for (const Case& c : {Case{"frmHost", platform::ComponentType::VBForm},
                          Case{"ctlDial", platform::ComponentType::UserControl}}) {
        SCOPED_TRACE(c.name);
        auto component = project->Component(platform::Variant(c.name));
        EXPECT_EQ(component->Type(), c.type);
        EXPECT_NE(component->Designer(), nullptr);
    }
    ASSERT_TRUE(window->SelectComponent(QStringLiteral("ctlDial")));
    window->SelectControl(Find(*window->Surface()->Designer(), "lblFace"));
    EXPECT_EQ(Shown("Caption"), QStringLiteral("12"));
    Type("Caption", QStringLiteral("3"));
    ASSERT_TRUE(window->Files().Save());
    // The edit must reach the .ctl file, so a user control is saved by the same way as a form.
    EXPECT_NE(formfile::ReadFileBytes(folder / "ctlDial.ctl").find("\"3\""), std::string::npos);
}

}  // namespace

namespace {

TEST_F(StudioTest, UndoRestoresTheDesignerInPlaceEvenAfterASave) {
    OpenWizard();
    const std::string original = workspace.Read("frmWizard.frm");
    // Kept to compare identity after the undo. An add-in may hold on to the designer and the
    // project, so the same objects have to stay in place while their contents change.
    const host::Designer* designer = &Wizard();
    const auto project = window->CurrentSession().Project();
    const std::size_t pages = PagesOf(Wizard()).size();
    const std::int32_t active = ActivePage(Wizard());
    Button(8)->click();  // New Page After Current
    // A strong reference keeps the node alive after the undo has taken it off the form, so the
    // test can still ask it questions. One page was added, so a single node reports itself as
    // added.
    platform::Ref<host::ControlNode> added;
    Wizard().ForEachControl([&](const host::ControlNode& node, int) {
        if (node.IsAdded())
            added = std::const_pointer_cast<host::ControlNode>(
                std::dynamic_pointer_cast<const host::ControlNode>(node.shared_from_this()));
    });
    ASSERT_NE(added, nullptr);
    // The save makes the text with the new page the one on disk. The undo below therefore goes
    // back past the saved state.
    ASSERT_TRUE(window->Files().Save());
    ASSERT_NE(workspace.Read("frmWizard.frm"), original);

    window->findChild<QAction*>(QStringLiteral("undoAction"))->trigger();
    EXPECT_TRUE(boxes->Seen().empty());
    // The same designer, in the same project of the environment, holds the earlier controls.
    EXPECT_EQ(&Wizard(), designer);
    EXPECT_EQ(window->CurrentSession().Project(), project);
    for (const auto& entry : window->CurrentSession().Entries())
        if (entry.form == WizardIndex()) {
            EXPECT_EQ(entry.component->Designer().get(), designer);
        }
    EXPECT_EQ(PagesOf(Wizard()).size(), pages);
    EXPECT_TRUE(added->IsRemoved());
    // Using a control that the undo removed must raise the error for a disconnected object, and
    // must not answer from old data. The failure is recorded when the call returns normally.
    try {
        added->ClassName();
        ADD_FAILURE() << "a control of the undone state still answers";
    } catch (const platform::VbError& e) {
        EXPECT_EQ(e.Number(), host::kErrObjectDisconnected);
    }
    // The page saved since goes from the file again.
    EXPECT_TRUE(window->CurrentSession().HasChanges());
    EXPECT_EQ(window->CurrentSession().Snapshot(WizardIndex()), original);
    ASSERT_TRUE(window->Files().Save());
    // Byte for byte the file from before the press, so neither the added page nor the renumbering
    // has left a trace.
    EXPECT_EQ(workspace.Read("frmWizard.frm"), original);
    EXPECT_FALSE(window->CurrentSession().HasChanges());
    // The add-in works on the restored controls.
    ASSERT_TRUE(Button(2)->isEnabled());
    Button(2)->click();
    EXPECT_EQ(ActivePage(Wizard()), active + 1);
}

}  // namespace

namespace {

// Two wizards that overlap: wizA with two pages, and wizB, further right and down, with none.
const char* const kTwoWizards =
    "VERSION 5.00\r\n"
    "Object = \"{8C3D52A1-4E2B-11D3-9F6A-00A0C9A1B2C7}#1.0#0\"; \"VellumWz.ocx\"\r\n"
    "Begin VB.Form frmTwo \r\n"
    "   Caption         =   \"Two wizards\"\r\n"
    "   ClientHeight    =   3600\r\n"
    "   ClientWidth     =   6000\r\n"
    "   Begin VellumWizardControl.FolioCtl wizA \r\n"
    "      Height          =   2400\r\n"
    "      Left            =   120\r\n"
    "      Top             =   120\r\n"
    "      Width           =   3000\r\n"
    "      PageControl     =   \"pgA\"\r\n"
    "      ActivePage      =   0\r\n"
    "      Begin VellumWizardControl.FolioPage pgA \r\n"
    "         Height          =   2400\r\n"
    "         Index           =   0\r\n"
    "         Left            =   0\r\n"
    "         Top             =   0\r\n"
    "         Width           =   3000\r\n"
    "      End\r\n"
    "      Begin VellumWizardControl.FolioPage pgA \r\n"
    "         Height          =   2400\r\n"
    "         Index           =   1\r\n"
    "         Left            =   0\r\n"
    "         Top             =   0\r\n"
    "         Width           =   3000\r\n"
    "      End\r\n"
    "   End\r\n"
    "   Begin VellumWizardControl.FolioCtl wizB \r\n"
    "      Height          =   2400\r\n"
    "      Left            =   1800\r\n"
    "      Top             =   900\r\n"
    "      Width           =   3600\r\n"
    "      PageControl     =   \"pgB\"\r\n"
    "      ActivePage      =   0\r\n"
    "   End\r\n"
    "End\r\n";

// The pages of a wizard of the two-wizard form, by index.
std::vector<std::int32_t> PagesIn(const host::Designer& designer, const std::string& wizard) {
    // Takes the indices from the wizard's direct children in their sibling order, unsorted,
    // whatever the pages are called. Children without an index are skipped. The wizard must exist
    // on the form, because the lookup is not checked.
    std::vector<std::int32_t> pages;
    const host::ControlNode* node = Find(designer, wizard);
    for (auto* child = node->FirstChild(); child; child = child->NextSibling())
        if (child->ArrayIndex()) pages.push_back(*child->ArrayIndex());
    return pages;
}

TEST_F(StudioTest, TheNavigatorsWizardIsDrawnOnTopNamedAndChosenByAClickOrTheMenu) {
    const auto file = workspace.Root() / "frmTwo.frm";
    formfile::WriteFileAtomically(file, kTwoWizards);
    window->StartAddIns();
    ASSERT_TRUE(window->OpenFile(QString::fromStdString(file.string())));
    AddInButton()->trigger();
    ASSERT_TRUE(Dock()->isVisible());
    // The reference can be kept through the undo below, because the designer is restored in place.
    // The controls in it are replaced, so wizB is looked up again by name.
    const host::Designer& designer = *window->Surface()->Designer();
    studio::DesignSurface& surface = *window->Surface();

    // The first wizard in the file is the navigator's: on top where the two overlap, framed
    // by its tag and named in the status bar.
    const host::ControlNode* wizA = Find(designer, "wizA");
    const host::ControlNode* wizB = Find(designer, "wizB");
    ASSERT_EQ(surface.NavigatorWizard(), wizA);
    // At 15 twips to the pixel wizA covers 8 to 207 across and 8 to 167 down, and wizB 120 to 359
    // and 60 to 219. Ten pixels in from wizA's bottom right corner is 197, 157, inside both. The
    // same step in from wizB's corner is 349, 209, outside wizA.
    QPoint overlap;
    QRect onlyB;
    for (const auto& item : surface.Items()) {
        if (item.node == wizB) onlyB = item.rect;
        if (item.node == wizA) overlap = item.rect.bottomRight() - QPoint(10, 10);
    }
    // The hit may be a page or another control inside a wizard, so the parents are climbed until a
    // wizard is met or the top is reached.
    const host::ControlNode* top = surface.ControlAt(overlap);
    while (top && !top->IsWizard()) top = top->Parent();
    EXPECT_EQ(top, wizA);
    // Items are kept in drawing order, so the last one lies on top. That it is a child of wizA
    // shows that the wizard is raised together with its contents, although wizB comes later in the
    // file.
    EXPECT_EQ(surface.Items().back().node->Parent(), wizA);
    EXPECT_EQ(surface.TagText(*wizA), QStringLiteral("wizA (navigator): pgA(0), page 1 of 2"));
    EXPECT_EQ(surface.TagText(*wizB), QStringLiteral("wizB: pgB: no pages"));
    EXPECT_TRUE(window->WizardTasks().NavigatorNote()->text().startsWith(
        QStringLiteral("Navigator: wizA on frmTwo")))
        << window->WizardTasks().NavigatorNote()->text().toStdString();
    EXPECT_TRUE(Button(8)->isEnabled());

    // A click into wizB makes it the navigator's: a new page goes into it, not into wizA.
    ClickOn(surface.WidgetPoint(onlyB.bottomRight() - QPoint(10, 10)));
    // Compared with a fresh lookup by name.
    EXPECT_EQ(surface.NavigatorWizard(), Find(designer, "wizB"));
    EXPECT_TRUE(window->WizardTasks().NavigatorNote()->text().startsWith(
        QStringLiteral("Navigator: wizB on frmTwo")));
    EXPECT_TRUE(window->WizardTasks()
                    .NavigatorWizardMenu()
                    ->findChild<QAction*>(QStringLiteral("navigatorWizardwizB"))
                    ->isChecked());
    // The Pages panel lists the navigator's wizard, not the file's first.
    ASSERT_NE(window->Docks().Pages(), nullptr);
    EXPECT_EQ(window->Docks().Pages()->Wizard(), Find(designer, "wizB"));
    Button(8)->click();  // New Page After Current
    EXPECT_EQ(PagesIn(designer, "wizA"), (std::vector<std::int32_t>{0, 1}));
    ASSERT_EQ(PagesIn(designer, "wizB").size(), 1u);
    // Compared up to the bracket, so the test does not fix the index that the first page of an
    // empty wizard receives.
    EXPECT_TRUE(surface.TagText(*Find(designer, "wizB"))
                    .startsWith(QStringLiteral("wizB (navigator): pgB(")));
    // Undo keeps the choice: the next press still acts on wizB.
    window->findChild<QAction*>(QStringLiteral("undoAction"))->trigger();
    EXPECT_TRUE(PagesIn(designer, "wizB").empty());
    // The undo has replaced the controls, so the choice has to survive by something other than the
    // old node. The press that follows shows that the add-in agrees with the surface.
    EXPECT_EQ(surface.NavigatorWizard(), Find(designer, "wizB"));
    Button(8)->click();
    EXPECT_EQ(PagesIn(designer, "wizA"), (std::vector<std::int32_t>{0, 1}));
    EXPECT_EQ(PagesIn(designer, "wizB").size(), 1u);

    // The menu chooses wizA again; Delete, confirmed twice, takes a page of wizA.
    window->WizardTasks()
        .NavigatorWizardMenu()
        ->findChild<QAction*>(QStringLiteral("navigatorWizardwizA"))
        ->trigger();
    EXPECT_EQ(surface.NavigatorWizard(), Find(designer, "wizA"));
    // One Yes for the command's question and one for the deletion's. Fewer boxes would leave the
    // queue unexhausted.
    boxes->Queue({QMB::Yes, QMB::Yes});
    Button(6)->click();  // Delete Current Page
    EXPECT_TRUE(boxes->Exhausted());
    EXPECT_EQ(PagesIn(designer, "wizA").size(), 1u);
    EXPECT_EQ(PagesIn(designer, "wizB").size(), 1u);
}

}  // namespace

namespace {

TEST_F(StudioTest, OpeningTheNavigatorLeavesItsMenusAndShortcutsAlive) {
    window->StartAddIns();
    ASSERT_TRUE(window->OpenFile(QString::fromStdString(workspace.Project().string())));
    ASSERT_TRUE(window->SelectComponent(QStringLiteral("frmWizard")));
    AddInButton()->trigger();
    ASSERT_TRUE(Dock()->isVisible());
    // No button was clicked and nothing else was selected.
    int enabled = 0;
    // Counts the commands that can be reached by their shortcuts. Of nine commands, First and Back
    // have nowhere to go on the first page, which leaves seven.
    for (QAction* action : window->WizardTasks().WizardPagesMenu()->actions())
        if (!action->isSeparator() && action->isEnabled() && !action->shortcut().isEmpty())
            ++enabled;
    EXPECT_GE(enabled, 7);  // all but First and Back on the first page
    EXPECT_TRUE(window->WizardTasks().WizardPagesMenu()->isEnabled());
    RightClickOn(CentreOf("lblWelcome"));
    // Looked up while the menu is open and triggered after it is hidden, so opening and closing
    // the menu must not destroy or disable the action.
    QAction* forward =
        window->WizardTasks().WizardMenu()->findChild<QAction*>(QStringLiteral("wizardPage2"));
    window->WizardTasks().WizardMenu()->hide();
    ASSERT_NE(forward, nullptr);
    EXPECT_TRUE(forward->isEnabled());
    forward->trigger();
    EXPECT_EQ(ActivePage(Wizard()), 1);
}

}  // namespace

namespace {

// A component whose file is missing comes first in the project; the form has a binary file.
TEST_F(StudioTest, SaveAsWritesTheFormsOwnBinaryFileAndOnlyItsProjectLine) {
    std::string vbp = workspace.Read("Wizard.vbp");
    // The missing module is put in front of the forms, so that the form's place among the
    // project's lines differs from its place among the files that were really loaded. Save As has
    // to rewrite the right line all the same.
    vbp.insert(vbp.find("Form=frmAbout.frm"), "Module=modGone; modGone.bas\r\n");
    formfile::WriteFileAtomically(workspace.Project(), vbp);
    std::string form = workspace.Read("frmWizard.frm");
    // Inserted before LinkTopic to keep the properties in alphabetical order. The number after the
    // colon is the offset in the binary file, here its start.
    form.insert(form.find("   LinkTopic"), "   Icon            =   \"frmWizard.frx\":0000\r\n");
    formfile::WriteFileAtomically(workspace.File("frmWizard.frm"), form);
    // The length is given because the text holds two zero bytes; without it the string would end
    // after lt. Two letters, two zeros and six letters make 10.
    const std::string frx("lt\0\0binary", 10);
    formfile::WriteFileAtomically(workspace.File("frmWizard.frx"), frx);

    window->StartAddIns();
    boxes->Queue({QMB::Ok});  // the missing module
    ASSERT_TRUE(window->OpenFile(QString::fromStdString(workspace.Project().string())));
    ASSERT_TRUE(window->SelectComponent(QStringLiteral("frmWizard")));
    window->Files().SetSaveAsChooser([&](const QString&) {
        return QString::fromStdString(workspace.File("frmCopy.frm").string());
    });
    ASSERT_TRUE(window->Files().SaveAs());
    EXPECT_TRUE(boxes->Exhausted());
    EXPECT_EQ(workspace.Read("frmCopy.frx"), frx);
    // The copied form has to point to its own binary file. With the old name left in place, the
    // copy would depend on the original's file.
    EXPECT_NE(workspace.Read("frmCopy.frm").find("Icon            =   \"frmCopy.frx\":0000"),
              std::string::npos);
    std::string expected = vbp;
    expected.replace(expected.find("Form=frmWizard.frm"), std::string("Form=frmWizard.frm").size(),
                     "Form=frmCopy.frm");
    // The whole project is compared: one line has changed, and the line of the module that could
    // not be loaded is still there.
    EXPECT_EQ(workspace.Read("Wizard.vbp"), expected);
    EXPECT_EQ(workspace.Read("frmWizard.frm"), form);
    EXPECT_FALSE(window->CurrentSession().HasChanges());
}

}  // namespace

namespace {

TEST_F(StudioTest, TheNavigatorLabelFollowsUndoAndRedoAndIsNeverCut) {
    OpenWizard();
    Button(2)->click();  // Forward One Page
    // The label shows Page 1 before the first press already, with page 0 active, so this check
    // alone does not show a change. The second press does, with Page 2.
    ASSERT_EQ(Label(), QStringLiteral("Page 1"));
    Button(2)->click();
    ASSERT_EQ(Label(), QStringLiteral("Page 2"));
    QAction* undo = window->findChild<QAction*>(QStringLiteral("undoAction"));
    QAction* redo = window->findChild<QAction*>(QStringLiteral("redoAction"));
    undo->trigger();
    EXPECT_EQ(ActivePage(Wizard()), 1);
    EXPECT_EQ(Label(), QStringLiteral("Page 1"));
    undo->trigger();  // back to what the new document said
    EXPECT_EQ(ActivePage(Wizard()), 0);
    // The label is not worked out from ActivePage: here it reads Page 1 while the active page is
    // 0. The undo brings back the text that belonged to that state, whereas a press of First Page
    // further down writes Page 0.
    EXPECT_EQ(Label(), QStringLiteral("Page 1"));
    // Two redos climb through both steps again, and the label has to follow them to Page 2.
    redo->trigger();
    redo->trigger();
    EXPECT_EQ(ActivePage(Wizard()), 2);
    EXPECT_EQ(Label(), QStringLiteral("Page 2"));
    undo->trigger();
    // The next press says what the add-in says.
    Button(0)->click();  // First Page
    EXPECT_EQ(Label(), QStringLiteral("Page 0"));
    Button(2)->click();
    EXPECT_EQ(Label(), QStringLiteral("Page 1"));

    // A long page number: neither the strip nor a narrow dock cuts the label.
    QWidget* label = View()->ControlWidget("lblPage");
    View()->ShowCaption("lblPage", -1, QStringLiteral("Page 32767"));
    // A dock of 40 pixels is far narrower than the strip, so the view has to keep enough width for
    // the label by itself.
    Dock()->resize(40, Dock()->height());
    QApplication::processEvents();
    // The label sits inside the strip, so its right edge is turned into the view's coordinates. It
    // can then be compared with the strip's edge and with the view's width on one scale.
    const int right = label->mapTo(View(), QPoint(label->width(), 0)).x();
    EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(QStringLiteral("Page 32767")));
    EXPECT_LE(right,
              label->parentWidget()->mapTo(View(), QPoint(label->parentWidget()->width(), 0)).x());
    EXPECT_LE(right, View()->width());
}

}  // namespace

namespace {

TEST_F(StudioTest, MissingComponentsAreNamedAndACodePageShowsDecodedNamesEverywhere) {
    // A module whose file is gone, and a form whose names are Shift-JIS ("表").
    std::string vbp = workspace.Read("Wizard.vbp");
    vbp.insert(vbp.find("Form=frmAbout.frm"),
               "Module=modGone; modGone.bas\r\nForm=frmJapan.frm\r\n");
    formfile::WriteFileAtomically(workspace.Project(), vbp);
    formfile::WriteFileAtomically(workspace.File("frmJapan.frm"),
                                  "VERSION 5.00\r\n"
                                  "Begin VB.Form frm\x95\x5C \r\n"
                                  "   ClientHeight    =   3000\r\n"
                                  "   ClientWidth     =   4000\r\n"
                                  "   Begin VB.Label lbl\x95\x5C \r\n"
                                  "      Caption         =   \"x\"\r\n"
                                  "      Height          =   255\r\n"
                                  "      Left            =   120\r\n"
                                  "      Top             =   120\r\n"
                                  "      Width           =   1215\r\n"
                                  "   End\r\n"
                                  "End\r\n");
    window->StartAddIns();
    boxes->Queue({QMB::Ok});
    ASSERT_TRUE(window->OpenFile(QString::fromStdString(workspace.Project().string())));
    ASSERT_EQ(boxes->Seen().size(), 1u);
    EXPECT_TRUE(boxes->Seen()[0].text.contains(
        QStringLiteral("Wizard.vbp, line 4: no such file 'modGone.bas'")))
        << boxes->Seen()[0].text.toStdString();
    // A warning and not an error: the rest of the project opens in spite of the missing file.
    EXPECT_EQ(boxes->Seen()[0].icon, QMB::Warning);
    EXPECT_TRUE(
        window->statusBar()->currentMessage().contains(QStringLiteral("1 missing component")))
        << window->statusBar()->currentMessage().toStdString();

    // A change of the code page reads the project again, so the missing module is reported a
    // second time and needs another answer.
    boxes->Queue({QMB::Ok});
    window->findChild<QAction*>(QStringLiteral("codePage932"))->trigger();
    ASSERT_EQ(window->CurrentSession().CodePage(), formfile::CodePage::Japanese);
    const QString name = QString::fromUtf8("frm\u8868");
    QStringList tree;
    // The iterator walks the whole tree, branches included, and gives null at its end.
    for (QTreeWidgetItemIterator it(window->Docks().Explorer()); *it; ++it) tree << (*it)->text(0);
    EXPECT_TRUE(tree.contains(QStringLiteral("%1 (frmJapan.frm)").arg(name)))
        << tree.join('|').toStdString();
    ASSERT_TRUE(window->SelectComponent(name));
    // Two forms of a name meet here: the studio's own functions take the decoded name, as in the
    // line above, while the designer keeps the bytes of the file, so Find needs those.
    window->SelectControl(Find(*window->Surface()->Designer(), "lbl\x95\x5C"));
    boxes->Clear();
    boxes->Queue({QMB::Ok});
    Type("Caption", QString::fromUtf8("\u20AC"));
    ASSERT_EQ(boxes->Seen().size(), 1u);
    // Text for the user must hold the decoded name, not the raw bytes that the designer keeps.
    EXPECT_TRUE(boxes->Seen()[0].text.contains(QString::fromUtf8("lbl\u8868.Caption")))
        << boxes->Seen()[0].text.toStdString();
}

}  // namespace

namespace {

// A red 8 by 8 picture as VB keeps it in a binary file: the record's length, "lt\0\0", the
// picture's length, the BMP file.
std::string FrxPicture() {
    QImage red(8, 8, QImage::Format_RGB888);
    red.fill(QColor(255, 0, 0));
    QByteArray bmp;
    QBuffer buffer(&bmp);
    // The image is saved into memory, and for that the buffer has to be open for writing.
    buffer.open(QIODevice::WriteOnly);
    red.save(&buffer, "BMP");
    // Writes a number as four bytes with the lowest first, so 254 becomes FE 00 00 00.
    auto le = [](std::uint32_t v) {
        return std::string{static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF),
                           static_cast<char>((v >> 16) & 0xFF), static_cast<char>(v >> 24)};
    };
    const auto size = static_cast<std::uint32_t>(bmp.size());
    // The first length counts what follows it: four bytes of marker, four of the second length,
    // and the picture, hence size + 8. For a BMP of 246 bytes it is 254 and the whole record has
    // 258. The marker holds zero bytes, so its length is given.
    return le(size + 8) + std::string("lt\0\0", 4) + le(size) + bmp.toStdString();
}

// Several tests share this form and depend on its numbers. Colours are written with blue in the
// high byte and red in the low one, so &H00FF8000& is red 0, green 128, blue 255. The attribute
// lines and the code after the last End are there for the code window.
const char* const kColoured =
    "VERSION 5.00\r\n"
    "Begin VB.Form frmColour \r\n"
    "   BackColor       =   &H00FF8000&\r\n"
    "   Caption         =   \"Colours\"\r\n"
    "   ClientHeight    =   3000\r\n"
    "   ClientWidth     =   4500\r\n"
    "   Picture         =   \"frmColour.frx\":0000\r\n"
    "   Begin VB.CommandButton cmdGo \r\n"
    "      BackColor       =   &H0000FF00&\r\n"
    "      Caption         =   \"Go\"\r\n"
    "      Height          =   495\r\n"
    "      Left            =   2400\r\n"
    "      Style           =   1  'Graphical\r\n"
    "      TabIndex        =   1\r\n"
    "      Top             =   2000\r\n"
    "      Width           =   1215\r\n"
    "   End\r\n"
    "   Begin VB.Label lblBig \r\n"
    "      Caption         =   \"Big\"\r\n"
    "      BeginProperty Font \r\n"
    "         Name            =   \"Arial\"\r\n"
    "         Size            =   14.25\r\n"
    "         Charset         =   0\r\n"
    "         Weight          =   700\r\n"
    "         Underline       =   0   'False\r\n"
    "         Italic          =   -1  'True\r\n"
    "         Strikethrough   =   0   'False\r\n"
    "      EndProperty\r\n"
    "      Height          =   495\r\n"
    "      Left            =   600\r\n"
    "      TabIndex        =   0\r\n"
    "      Top             =   1200\r\n"
    "      Width           =   1815\r\n"
    "   End\r\n"
    "End\r\n"
    "Attribute VB_Name = \"frmColour\"\r\n"
    "Attribute VB_GlobalNameSpace = False\r\n"
    "Option Explicit\r\n"
    "\r\n"
    "Private Sub cmdGo_Click()\r\n"
    "    lblBig.Caption = \"Gone\"\r\n"
    "End Sub\r\n";

TEST_F(StudioTest, TheSurfaceDrawsColoursPicturesAndFontsAndTheWindowsShowVbsWholeLists) {
    formfile::WriteFileAtomically(workspace.Root() / "frmColour.frm", kColoured);
    // Both files must be on disk before the form is opened, because the Picture line refers to
    // offset 0 of the binary file.
    formfile::WriteFileAtomically(workspace.Root() / "frmColour.frx", FrxPicture());
    ASSERT_TRUE(
        window->OpenFile(QString::fromStdString((workspace.Root() / "frmColour.frm").string())));
    studio::DesignSurface& surface = *window->Surface();
    const QImage drawn = surface.grab().toImage();
    const QRect form = surface.FormRect();
    // The picture at the form's top left, the BackColor beside it (off the grid's dots).
    EXPECT_EQ(drawn.pixelColor(form.topLeft() + QPoint(3, 3)), QColor(255, 0, 0));
    EXPECT_EQ(drawn.pixelColor(form.topLeft() + QPoint(30, 3)), QColor(0, 128, 255));
    EXPECT_TRUE(surface.HasTitleBar());
    const host::Designer& designer = *surface.Designer();
    for (const auto& item : surface.Items())
        if (item.node->ControlName() == "cmdGo") {
            // Five pixels in from the corner the point is past the button's border and still clear
            // of its caption in the middle.
            EXPECT_EQ(drawn.pixelColor(item.rect.topLeft() + QPoint(5, 5)), QColor(0, 255, 0));
        }
    const QFont big = surface.FontOf(Find(designer, "lblBig"));
    EXPECT_TRUE(big.bold());
    EXPECT_TRUE(big.italic());
    // At 96 dots to the inch a point is 96/72 of a pixel, so 14.25 points make 19 pixels.
    EXPECT_EQ(big.pixelSize(), 19);  // 14.25 points
    EXPECT_FALSE(surface.FontOf(Find(designer, "cmdGo")).bold());

    // Every property of the class, what the file leaves out at its default.
    window->SelectControl(Find(designer, "lblBig"));
    EXPECT_EQ(Shown("Font"), QStringLiteral("Arial, 14.25 pt, Bold, Italic"));
    // The file has no WordWrap line for this label, so the row can come from the class's list
    // alone.
    EXPECT_EQ(Shown("WordWrap"), QStringLiteral("False"));
    EXPECT_EQ(Shown("BackStyle"), QStringLiteral("1 - Opaque"));
    EXPECT_FALSE(window->Docks().Properties()->ValueItem(QStringLiteral("WordWrap"))->flags() &
                 Qt::ItemIsEditable);
    // Null selects the form itself.
    window->SelectControl(nullptr);
    EXPECT_EQ(Shown("BackColor"), QStringLiteral("&H00FF8000&"));
    EXPECT_EQ(Shown("ScaleMode"), QStringLiteral("1 - Twip"));
    EXPECT_EQ(Shown("StartUpPosition"), QStringLiteral("3 - Windows Default"));

    // The code part, read-only, without VB's own attribute lines.
    window->findChild<QAction*>(QStringLiteral("codeAction"))->trigger();
    ASSERT_TRUE(window->Docks().CodeDock()->isVisible());
    EXPECT_TRUE(window->Docks().CodeView()->isReadOnly());
    EXPECT_TRUE(
        window->Docks().CodeView()->toPlainText().startsWith(QStringLiteral("Option Explicit\n")));
    EXPECT_TRUE(window->Docks().CodeView()->toPlainText().contains(
        QStringLiteral("Private Sub cmdGo_Click()")));
    // The attribute lines stay in the file but are left out of the view, so the text starts with
    // Option Explicit.
    EXPECT_FALSE(window->Docks().CodeView()->toPlainText().contains(QStringLiteral("Attribute")));
}

TEST_F(StudioTest, AUserControlsDesignerHasNoTitleBar) {
    std::string text = kColoured;
    // The shared form becomes a user control by its class and name alone, so the missing title bar
    // can be put down to the class and not to other properties.
    text.replace(text.find("VB.Form frmColour"), std::string("VB.Form frmColour").size(),
                 "VB.UserControl ctlColour");
    formfile::WriteFileAtomically(workspace.Root() / "ctlColour.ctl", text);
    ASSERT_TRUE(
        window->OpenFile(QString::fromStdString((workspace.Root() / "ctlColour.ctl").string())));
    studio::DesignSurface& surface = *window->Surface();
    EXPECT_FALSE(surface.HasTitleBar());
    // Samples are taken every 20 pixels across, 5 pixels above the client area. The colour that
    // must not be found there, a dark blue, is that of a caption strip.
    const QImage drawn = surface.grab().toImage();
    // Nothing is drawn above the client area: no caption strip.
    for (int x = surface.FormRect().left() + 2; x < surface.FormRect().right(); x += 20)
        EXPECT_NE(drawn.pixelColor(x, surface.FormRect().top() - 5), QColor(0, 0, 128)) << x;
}

}  // namespace

namespace {

TEST_F(StudioTest, TheFormsOwnLinesAreEditedAsOneUndoableStepAndSaved) {
    formfile::WriteFileAtomically(workspace.Root() / "frmColour.frm", kColoured);
    const auto file = workspace.Root() / "frmColour.frm";
    ASSERT_TRUE(window->OpenFile(QString::fromStdString(file.string())));
    window->SelectControl(nullptr);
    // The quotes are typed plainly. Doubling them is the business of the file's format, and the
    // cell shows them as typed.
    Type("Caption", QStringLiteral("Say \"hi\""));
    Type("BackColor", QStringLiteral("&H000000FF&"));
    EXPECT_EQ(Shown("Caption"), QStringLiteral("Say \"hi\""));
    EXPECT_EQ(window->UndoStack()->undoText(), QStringLiteral("Set frmColour.BackColor"));
    const QImage red = window->Surface()->grab().toImage();
    // The low byte is red, so &H000000FF& is pure red on the form's ground.
    EXPECT_EQ(red.pixelColor(window->Surface()->FormRect().topLeft() + QPoint(30, 3)),
              QColor(255, 0, 0));
    // A colour stays a colour.
    boxes->Queue({QMB::Ok});
    Type("BackColor", QStringLiteral("red"));
    ASSERT_EQ(boxes->Seen().size(), 1u);
    EXPECT_TRUE(
        boxes->Seen()[0].text.contains(QStringLiteral("is no value for frmColour.BackColor")));

    window->findChild<QAction*>(QStringLiteral("undoAction"))->trigger();
    // One undo takes back the colour and leaves the caption. The refused word red made no step of
    // its own, or this undo would have been spent on it.
    EXPECT_EQ(Shown("BackColor"), QStringLiteral("&H00FF8000&"));
    EXPECT_EQ(Shown("Caption"), QStringLiteral("Say \"hi\""));
    ASSERT_TRUE(window->Files().Save());
    std::string expected = kColoured;
    // Inside a quoted value of the file a quote is written twice, so Say "hi" becomes "Say
    // ""hi""". The BackColor line has its first text again, which leaves the caption as the one
    // difference.
    expected.replace(expected.find("\"Colours\""), std::string("\"Colours\"").size(),
                     "\"Say \"\"hi\"\"\"");
    EXPECT_EQ(formfile::ReadFileBytes(file), expected);
    // Undo after the save takes the saved line back too.
    window->findChild<QAction*>(QStringLiteral("undoAction"))->trigger();
    EXPECT_EQ(Shown("Caption"), QStringLiteral("Colours"));
    ASSERT_TRUE(window->Files().Save());
    // After the last undo the file has to equal the starting text exactly, with no trace of either
    // edit.
    EXPECT_EQ(formfile::ReadFileBytes(file), std::string(kColoured));
}

}  // namespace
