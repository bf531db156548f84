/*
 * Lists the pages of the selected form's lead wizard and turns clicks and drags into undoable
 * changes of the design. Sync reads the rows from the designer and Fill draws them in the same
 * order, so a list row is also an index into the stored rows. A click writes the wizard's
 * ActivePage between two snapshots; a drag becomes a series of presses on the navigator's own
 * buttons. The list is not changed directly by either: it follows the designer at the next sync.
 * The rows and the wizard are plain pointers into the designer, so they must be read again after
 * anything that may rebuild it.
 */
#include "studio/pages_panel.h"

#include <QDockWidget>
#include <QDropEvent>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QStatusBar>
#include <QTimer>
#include <QTreeWidget>
#include <QUndoCommand>
#include <QUndoStack>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>
#include <utility>

#include "host/model/designer.h"
#include "host/session/navigator.h"
#include "studio/document_view.h"
#include "studio/studio_window.h"
#include "studio/text.h"

namespace studio {

namespace {

// Index of the cmdNav button that MovePage presses, as is the next one; both must match the
// navigator's document. One press is expected to move the shown page by one place.
constexpr std::int32_t kMoveTowardsEnd = 4;
constexpr std::int32_t kMoveTowardsBeginning = 5;

// A drop never moves the list's items itself: it is handed on as rows, and the list is
// filled again from the designer once the presses are done.
class PageList : public QTreeWidget {
  public:
    // Receives the dragged row and the row the page shall have in the end, counted after it was
    // taken out of its old place.
    std::function<void(int from, int to)> moved;

  protected:
    // OnViewport counts as On. For a drop on the empty area this doesn't matter, since DropTarget
    // answers a missing row before it looks at the place.
    static DropPlace Place(DropIndicatorPosition position) {
        switch (position) {
            case AboveItem:
                return DropPlace::Above;
            case BelowItem:
                return DropPlace::Below;
            default:
                return DropPlace::On;
        }
    }
    void dropEvent(QDropEvent* event) override {
        const QTreeWidgetItem* dragged = currentItem();
        // Takes drags from this list alone; rows of another view would have no meaning as page
        // positions here.
        if (event->source() != this || !dragged) {
            event->ignore();
            return;
        }
        const int from = indexOfTopLevelItem(const_cast<QTreeWidgetItem*>(dragged));
        const QTreeWidgetItem* target = itemAt(event->position().toPoint());
        const int to = DropTarget(
            from, target ? indexOfTopLevelItem(const_cast<QTreeWidgetItem*>(target)) : -1,
            topLevelItemCount(), Place(dropIndicatorPosition()));
        // Qt's view removes the dragged row when a drag ends as a move. Reporting IgnoreAction
        // prevents that, while accept() still marks the drop as handled.
        event->setDropAction(Qt::IgnoreAction);
        event->accept();
        // The presses may show message boxes: they wait until the drag has ended.
        if (moved && from >= 0 && from != to)
            QTimer::singleShot(0, this, [this, from, to] { moved(from, to); });
    }
};

// A caption as VB draws it: "&&" is an ampersand, a single "&" underlines the next letter.
QString Drawn(const QString& caption) {
    // "Save && E&xit" becomes "Save & Exit": at each "&" the loop steps on and copies the
    // character after it. A lone "&" at the very end has no follower and is kept.
    QString out;
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption[i] == '&' && i + 1 < caption.size()) ++i;
        out += caption[i];
    }
    return out;
}

// Counts descendants at every depth but not the node itself: a page with one frame that holds two
// buttons gives 3.
int ControlsIn(const host::ControlNode& node) {
    int count = 0;
    for (const auto* child = node.FirstChild(); child; child = child->NextSibling())
        count += 1 + ControlsIn(*child);
    return count;
}

// Searches depth first, taking a child's own caption before those inside it, and all inside it
// before its next sibling. The caption of node itself is not looked at; the result is empty when
// nothing below it has one.
std::string FirstCaption(const host::ControlNode& node) {
    for (const auto* child = node.FirstChild(); child; child = child->NextSibling()) {
        std::string caption = host::StringPropertyOf(*child, "Caption");
        if (caption.empty()) caption = FirstCaption(*child);
        if (!caption.empty()) return caption;
    }
    return {};
}

// A write of ActivePage as one undoable step: the form's designer before and after it.
class ShowPageCommand : public QUndoCommand {
  public:
    // The form is kept by its index in the session, so the command relies on the forms keeping
    // their places while it is on the undo stack.
    ShowPageCommand(StudioWindow& window, std::size_t form, host::Session::FormSnapshot before,
                    host::Session::FormSnapshot after, const QString& text)
        : QUndoCommand(text),
          window_(window),
          form_(form),
          before_(std::move(before)),
          after_(std::move(after)) {}
    void undo() override { Restore(before_); }
    void redo() override {
        // The write itself was the first redo.
        if (std::exchange(first_, false)) return;
        Restore(after_);
    }

  private:
    // The sync must follow the restore: the panel and the other views may still point at controls
    // of the designer as it was before.
    void Restore(const host::Session::FormSnapshot& snapshot) {
        window_.CurrentSession().Restore(form_, snapshot);
        window_.SyncFromHost();
    }
    StudioWindow& window_;
    std::size_t form_;
    host::Session::FormSnapshot before_, after_;
    bool first_ = true;
};

}  // namespace

// Gives the final row for a drop, or from itself when the page would stay where it is. A row below
// zero means the drop hit no item and sends the page to the end.
int DropTarget(int from, int row, int rows, DropPlace place) {
    // Where the page stands among the others once it is taken out and put in again.
    if (row < 0) return rows - 1;
    switch (place) {
        case DropPlace::Above:
            // Taking the page out moves the rows after it up by one: page 1 dropped above row 3
            // ends at 2, while page 3 dropped above row 1 ends at 1.
            return row > from ? row - 1 : row;
        case DropPlace::Below:
            // The mirror case: page 1 dropped below row 3 ends at 3, as row 3 has moved up to 2;
            // page 3 dropped below row 1 ends at 2.
            return row >= from ? row : row + 1;
        case DropPlace::On:
            // A drop on a row takes that row's position, whichever direction the page comes from.
            return row;
    }
    return row;
}

PagesPanel::PagesPanel(StudioWindow& window, QWidget* parent) : QWidget(parent), window_(window) {
    setObjectName(QStringLiteral("pagesPanel"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    title_ = new QLabel(this);
    title_->setObjectName(QStringLiteral("pagesTitle"));
    layout->addWidget(title_);
    // Kept under its own type as well, because the moved callback set at the end belongs to
    // PageList and not to QTreeWidget.
    auto* list = new PageList;
    list_ = list;
    list_->setObjectName(QStringLiteral("pagesList"));
    list_->setColumnCount(4);
    list_->setHeaderLabels({QString(), QStringLiteral("Index"), QStringLiteral("Controls"),
                            QStringLiteral("First caption")});
    list_->setRootIsDecorated(false);
    list_->setUniformRowHeights(true);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setDragDropMode(QAbstractItemView::InternalMove);
    list_->setDefaultDropAction(Qt::MoveAction);
    list_->header()->setStretchLastSection(true);
    list_->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    list_->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    list_->header()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    layout->addWidget(list_);
    connect(list_, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem* item) { ShowPage(list_->indexOfTopLevelItem(item)); });
    // Enter on the current row, as a click.
    connect(list_, &QTreeWidget::itemActivated, this,
            [this](QTreeWidgetItem* item) { ShowPage(list_->indexOfTopLevelItem(item)); });
    list->moved = [this](int from, int to) { MovePage(from, to); };
}

// Starts from empty rows and no wizard, so that each case without a wizard leaves an empty list
// and ShowPage and MovePage do nothing.
void PagesPanel::Sync() {
    rows_.clear();
    wizard_ = nullptr;
    host::Session& session = window_.CurrentSession();
    const host::Session::Entry* entry = session.IsOpen() ? session.Selected() : nullptr;
    QString title = QStringLiteral("No form selected");
    if (entry && entry->form) {
        const auto& designer = *session.Forms()[*entry->form].document->GetDesigner();
        title = QStringLiteral("No wizard on %1").arg(FromBytes(entry->name, session.CodePage()));
        // The add-in hands the navigator the first wizard its walk meets: the one the host
        // leads with.
        if (const host::ControlNode* lead = designer.LeadWizard()) {
            wizard_ = lead;
            // PageControl names the control array whose elements are the pages, and ActivePage
            // holds the array index of the one shown, not its position.
            const std::string pageControl = host::StringPropertyOf(*wizard_, "PageControl");
            const auto active = host::LongPropertyOf(*wizard_, "ActivePage");
            // A page is a control that has an array index and bears the PageControl name in any
            // case. An empty PageControl matches nothing, so the title then says there are no
            // pages.
            designer.ForEachControl([&](const host::ControlNode& node, int) {
                if (!node.ArrayIndex() || pageControl.empty() ||
                    !platform::EqualsNoCase(node.ControlName(), pageControl))
                    return;
                // The node has an index here, so a missing ActivePage equals none of them and no
                // row is marked as shown.
                rows_.push_back({*node.ArrayIndex(), ControlsIn(node),
                                 Drawn(FromBytes(FirstCaption(node), session.CodePage())),
                                 active == node.ArrayIndex(), &node});
            });
            // Pages are ordered by array index, not by where the walk met them, and gaps don't
            // matter: indexes 1, 2 and 5 become rows 0, 1 and 2.
            std::stable_sort(rows_.begin(), rows_.end(),
                             [](const Row& a, const Row& b) { return a.index < b.index; });
            // Must come after the sort, because the title takes the page number from this
            // position: with ActivePage 5 among 1, 2 and 5 it reads "page 3 of 3".
            const auto shown =
                std::find_if(rows_.begin(), rows_.end(), [](const Row& row) { return row.shown; });
            title = QStringLiteral("%1 (%2): ")
                        .arg(FromBytes(wizard_->ControlName(), session.CodePage()),
                             FromBytes(pageControl, session.CodePage()));
            if (rows_.empty())
                title += QStringLiteral("no pages");
            else if (shown == rows_.end())
                title += QStringLiteral("%1 pages, ActivePage %2 on none")
                             .arg(rows_.size())
                             .arg(active ? QString::number(*active) : QStringLiteral("?"));
            else
                title += QStringLiteral("page %1 of %2")
                             .arg(shown - rows_.begin() + 1)
                             .arg(rows_.size());
        }
    }
    title_->setText(title);
    Fill();

    // Beside the navigator, the first time it is shown.
    auto* dock = qobject_cast<QDockWidget*>(parentWidget());
    // The mark on the dock makes this happen once, so a later arrangement by the user is kept.
    // While the navigator is missing or hidden the mark stays unset and the next sync tries again.
    if (dock && !dock->property("placed").toBool())
        if (const auto window = host::NavigatorWindowOf(window_.Ide())) {
            QDockWidget* navigator = window_.Docks().ToolWindowDock(FromBytes(window->Caption()));
            if (!navigator || !navigator->isVisible()) return;
            window_.splitDockWidget(navigator, dock, Qt::Vertical);
            dock->show();
            // The navigator is one strip of buttons; the list takes the rest.
            const int strip = navigator->sizeHint().height();
            // The list is asked to be at least as tall as the whole window. That can't fit, so Qt
            // shrinks the sizes to the room there is and the list gets the larger share.
            window_.resizeDocks({navigator, dock}, {strip, std::max(strip, window_.height())},
                                Qt::Vertical);
            dock->setProperty("placed", true);
        }
}

void PagesPanel::Fill() {
    // Deletes the old items, so no item pointer may be kept across a call.
    list_->clear();
    QFont bold = list_->font();
    bold.setBold(true);
    for (const auto& row : rows_) {
        auto* item = new QTreeWidgetItem(list_);
        item->setText(0, row.shown ? QStringLiteral("\u25B6") : QString());
        item->setText(1, QString::number(row.index));
        item->setText(2, QString::number(row.controls));
        item->setText(3, row.caption);
        item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
        item->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
        // The items accept drops so that a page can be dropped on another one, the On case of
        // DropTarget. They are not editable.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled |
                       Qt::ItemIsDropEnabled);
        item->setToolTip(3, row.caption);
        if (row.shown) {
            for (int column = 0; column < 4; ++column) item->setFont(column, bold);
            // Makes the shown page current without a click signal, so filling the list doesn't
            // call ShowPage again.
            list_->setCurrentItem(item);
        }
    }
}

// Writes ActivePage for the page in that row and records the change as one undo step. A row out of
// range, or no wizard or form, is ignored.
void PagesPanel::ShowPage(int row) {
    if (row < 0 || static_cast<std::size_t>(row) >= rows_.size() || !wizard_) return;
    host::Session& session = window_.CurrentSession();
    const host::Session::Entry* entry = session.Selected();
    if (!entry || !entry->form) return;
    const std::size_t form = *entry->form;
    // Copied because the sync at the end may replace the rows, and the undo text needs the index.
    const std::int32_t index = rows_[static_cast<std::size_t>(row)].index;
    // The panel holds a read-only pointer, while the write needs a mutable node. Going through
    // shared ownership also keeps the node alive during the write.
    auto wizard = std::const_pointer_cast<host::ControlNode>(
        std::dynamic_pointer_cast<const host::ControlNode>(wizard_->shared_from_this()));
    auto before = session.TakeSnapshot(form);
    try {
        // Through the add-in's own interfaces, so that the wizard control's rules hold.
        wizard->GetProperties()->Item("ActivePage")->SetValue(platform::Variant(index));
    } catch (const platform::VbError& error) {
        // A refusal is told in the status bar and goes no further; the code below still runs.
        window_.statusBar()->showMessage(FromBytes(error.Description()));
    }
    auto after = session.TakeSnapshot(form);
    // The snapshots decide, not the outcome of the write: an unchanged form leaves no empty undo
    // step, and a write that failed after changing something can still be undone.
    if (!(after == before))
        window_.UndoStack()->push(new ShowPageCommand(window_, form, std::move(before),
                                                      std::move(after),
                                                      QStringLiteral("Show page %1").arg(index)));
    // Also needed after a refusal, so that the list marks the page that is really shown. MovePage
    // counts on up-to-date rows when this returns.
    window_.SyncFromHost();
}

// Moves a page by pressing the navigator's button once per place and returns the row where the
// page ends up, which differs from to when a press was refused. It returns from when there is
// nothing to do or no navigator, and -1 if the page is no longer found.
int PagesPanel::MovePage(int from, int to) {
    const int count = static_cast<int>(rows_.size());
    if (from < 0 || from >= count || to < 0 || to >= count || from == to) return from;
    DocumentView* navigator = nullptr;
    if (const auto window = host::NavigatorWindowOf(window_.Ide()))
        navigator = window_.Docks().ToolWindowView(FromBytes(window->Caption()));
    if (!navigator) {
        window_.statusBar()->showMessage(
            QStringLiteral("The navigator is not open: View > QuireAddin Window opens it"));
        return from;
    }
    // The page is followed by its node, since a move may renumber its array index. After the
    // presses the pointer is just compared, never read through.
    const host::ControlNode* page = rows_[static_cast<std::size_t>(from)].page;
    const std::int32_t index = rows_[static_cast<std::size_t>(from)].index;
    auto rowOf = [&](const host::ControlNode* node) {
        for (std::size_t i = 0; i < rows_.size(); ++i)
            if (rows_[i].page == node) return static_cast<int>(i);
        return -1;
    };
    const int step = to > from ? 1 : -1;
    // Taken before the first change, so that the message at the end covers the whole move.
    const auto pages = window_.PageCensuses();
    // Gathers the page switch and every press into one undo step. Each way out from here on must
    // pass endMacro, so don't return early in between.
    window_.UndoStack()->beginMacro(QStringLiteral("Move page %1").arg(index));
    // The navigator moves the page it shows.
    if (!rows_[static_cast<std::size_t>(from)].shown) ShowPage(from);
    // Looked up again because ShowPage synced the rows. If it was refused, the page is not the
    // shown one and no button is pressed, as that would move another page.
    int at = rowOf(page);
    if (at >= 0 && rows_[static_cast<std::size_t>(at)].shown)
        while (at != to) {
            // From row 0 to row 2 step is 1 and the button towards the end is pressed twice; from
            // 3 to 1 the other one is pressed twice.
            window_.Press(*navigator, "cmdNav", step > 0 ? kMoveTowardsEnd : kMoveTowardsBeginning);
            const int now = rowOf(page);
            // A refused or failed press ends the drag where the page stands: the next press
            // would move whatever page is shown then.
            if (now != at + step || !rows_[static_cast<std::size_t>(now)].shown) break;
            at = now;
        }
    window_.UndoStack()->endMacro();
    // Each press said only its own step; a whole move says everything it renumbered. A move
    // cut short keeps the last press's word, which says why.
    if (at == to) {
        const QString changed = window_.PageChangesSince(pages);
        if (!changed.isEmpty()) window_.statusBar()->showMessage(changed);
    }
    return rowOf(page);
}

// The panel is made a child of the dock, which is how Sync finds the dock it has to place. It
// starts hidden, and Sync shows it once the navigator is visible.
PagesPanel* AddPagesPanel(StudioWindow& window) {
    auto* dock = new QDockWidget(QStringLiteral("Pages"), &window);
    dock->setObjectName(QStringLiteral("pagesDock"));
    auto* panel = new PagesPanel(window, dock);
    dock->setWidget(panel);
    window.addDockWidget(Qt::RightDockWidgetArea, dock);
    dock->hide();
    // View > Pages, after the studio's own windows.
    if (auto* view = window.findChild<QMenu*>(QStringLiteral("viewMenu"))) {
        QAction* toggle = dock->toggleViewAction();
        toggle->setText(QStringLiteral("Pa&ges"));
        toggle->setObjectName(QStringLiteral("pagesAction"));
        QAction* before = nullptr;
        // Finds the first separator, which ends the studio's own entries. With none, before stays
        // null and insertAction appends the entry to the menu.
        for (QAction* action : view->actions())
            if (action->isSeparator()) {
                before = action;
                break;
            }
        view->insertAction(before, toggle);
    }
    return panel;
}

}  // namespace studio
