/*
 * Mirrors the environment's tool windows and command bars as Qt docks, toolbars and View menu
 * entries, and owns the project, properties and code docks. SyncFromHost compares the host's lists
 * with what is shown and adds, rebuilds or removes widgets. Clicks go the other way: an action
 * clicks the host's control and then emits Clicked, after which the main window syncs again.
 * AddViewEntries has to run before the first sync, and the toolbars are synced before the View
 * menu because its entries borrow their icons.
 */
#include "studio/tool_docks.h"

#include <QAction>
#include <QCloseEvent>
#include <QDockWidget>
#include <QFontDatabase>
#include <QIcon>
#include <QImage>
#include <QMenu>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <algorithm>
#include <map>
#include <utility>

#include "host/ide/ide.h"
#include "host/session/session.h"
#include "studio/document_view.h"
#include "studio/pages_panel.h"
#include "studio/project_explorer.h"
#include "studio/properties_window.h"
#include "studio/studio_window.h"
#include "studio/text.h"
#include "studio/window_common.h"

namespace studio {

namespace {

// The environment's own buttons, and the ones the studio has a command for.
bool IsBuiltIn(const QString& caption) {
    // Compared with the whole caption, ampersands included. A button listed here gets no View
    // entry, and it is shown disabled unless IsImplemented names it too.
    static const QStringList captions = {QStringLiteral("Add Standard EXE Project"),
                                         QStringLiteral("Add Form"),
                                         QStringLiteral("Menu Editor"),
                                         QStringLiteral("Open Project"),
                                         QStringLiteral("Save Project"),
                                         QStringLiteral("Start"),
                                         QStringLiteral("Break"),
                                         QStringLiteral("End"),
                                         QStringLiteral("Project Explorer"),
                                         QStringLiteral("Properties Window"),
                                         QStringLiteral("Toolbox"),
                                         QStringLiteral("List Properties/Methods"),
                                         QStringLiteral("Quick Info"),
                                         QStringLiteral("Indent"),
                                         QStringLiteral("Outdent"),
                                         QStringLiteral("Step Into"),
                                         QStringLiteral("Step Over"),
                                         QStringLiteral("Bring to Front"),
                                         QStringLiteral("Send to Back"),
                                         QStringLiteral("Align Lefts"),
                                         QStringLiteral("Lock Controls")};
    return captions.contains(caption);
}
// Each caption here needs code that acts on it: the two project commands are carried out by
// StudioWindow::OnCommandClicked, the two window commands by the click handler in SyncToolbars.
// Adding a caption without such code gives an enabled button with no studio action behind it.
bool IsImplemented(const QString& caption) {
    return caption == QStringLiteral("Open Project") || caption == QStringLiteral("Save Project") ||
           caption == QStringLiteral("Project Explorer") ||
           caption == QStringLiteral("Properties Window");
}

// A picture for the environment's own buttons, so that the Standard bar reads as one.
QIcon BuiltInIcon(const QString& caption, QStyle& style) {
    static const std::map<QString, QStyle::StandardPixmap> icons = {
        {QStringLiteral("Add Standard EXE Project"), QStyle::SP_FileDialogNewFolder},
        {QStringLiteral("Add Form"), QStyle::SP_FileIcon},
        {QStringLiteral("Menu Editor"), QStyle::SP_FileDialogDetailedView},
        {QStringLiteral("Open Project"), QStyle::SP_DialogOpenButton},
        {QStringLiteral("Save Project"), QStyle::SP_DialogSaveButton},
        {QStringLiteral("Start"), QStyle::SP_MediaPlay},
        {QStringLiteral("Break"), QStyle::SP_MediaPause},
        {QStringLiteral("End"), QStyle::SP_MediaStop},
        {QStringLiteral("Project Explorer"), QStyle::SP_DirIcon},
        {QStringLiteral("Properties Window"), QStyle::SP_FileDialogInfoView},
        {QStringLiteral("Toolbox"), QStyle::SP_DesktopIcon},
    };
    auto it = icons.find(caption);
    // Captions without a picture get a null icon, and add-in buttons replace it with their own
    // face if they have one.
    return it == icons.end() ? QIcon() : style.standardIcon(it->second);
}

}  // namespace

// A tool window of the environment as a dock widget. Closing the dock hides the window, as
// closing a tool window does in the IDE.
class ToolDock : public QDockWidget {
  public:
    // The base class is initialised before window_, so the caption is read while the parameter
    // still holds the window. After the move the body has to use window_.
    ToolDock(platform::Ref<host::IdeWindow> window, QWidget* parent)
        : QDockWidget(FromBytes(window->Caption()), parent), window_(std::move(window)) {
        setObjectName(FromBytes(window_->PositionKey()));
        view_ = new DocumentView(window_->Document(), this);
        setWidget(view_);
        // Focus runs add-in code that may raise an error. It is caught here so that it does not
        // travel up through Qt's event handling.
        view_->SetFocusHandler([this] {
            try {
                window_->Focus();
            } catch (const platform::VbError& error) {
                qWarning("EnterFocus failed: %s", error.Description().c_str());
            }
        });
    }
    const platform::Ref<host::IdeWindow>& Window() const noexcept { return window_; }
    DocumentView* View() const noexcept { return view_; }
    // Set while ToolDocks itself shows, hides or deletes the dock, so that a close in that time is
    // not taken for the user's and written back to the host's window.
    bool syncing = false;
    bool shown = false;  // the window was visible at the last sync

  protected:
    void closeEvent(QCloseEvent* event) override {
        // A user closing the dock hides the host's window, so the next sync finds it invisible and
        // keeps the dock hidden. A window the host has already closed is left alone.
        if (!syncing && !window_->Closed()) window_->SetVisible(false);
        QDockWidget::closeEvent(event);
    }

  private:
    platform::Ref<host::IdeWindow> window_;
    DocumentView* view_;
};

// Builds the three fixed docks. The docks for add-in windows and the toolbars come later, from the
// syncs.
ToolDocks::ToolDocks(StudioWindow& window, host::Ide& ide, const host::Session& session)
    : QObject(&window), window_(window), ide_(ide), session_(session) {
    // Made without a parent, like the other two contents below; setWidget gives each to its dock,
    // which then owns it.
    explorer_ = new ProjectExplorer;
    explorerDock_ = new QDockWidget(QStringLiteral("Project"), &window_);
    explorerDock_->setObjectName(QStringLiteral("projectDock"));
    explorerDock_->setWidget(explorer_);
    window_.addDockWidget(Qt::LeftDockWidgetArea, explorerDock_);

    properties_ = new PropertiesWindow;
    propertiesDock_ = new QDockWidget(QStringLiteral("Properties"), &window_);
    propertiesDock_->setObjectName(QStringLiteral("propertiesDock"));
    propertiesDock_->setWidget(properties_);
    window_.addDockWidget(Qt::LeftDockWidgetArea, propertiesDock_);

    codeView_ = new QPlainTextEdit;
    codeView_->setObjectName(QStringLiteral("codeView"));
    codeView_->setReadOnly(true);
    codeView_->setLineWrapMode(QPlainTextEdit::NoWrap);
    codeView_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    codeDock_ = new QDockWidget(QStringLiteral("Code"), &window_);
    codeDock_->setObjectName(QStringLiteral("codeDock"));
    codeDock_->setWidget(codeView_);
    window_.addDockWidget(Qt::BottomDockWidgetArea, codeDock_);
    codeDock_->hide();
    // SyncCode does nothing while the dock is hidden, so showing the dock has to trigger it or the
    // view would open empty or out of date.
    connect(codeDock_, &QDockWidget::visibilityChanged, this, [this] { SyncCode(); });
}

ToolDocks::~ToolDocks() {
    // The code dock is hidden as the window goes, after the session.
    disconnect(codeDock_, nullptr, this, nullptr);
    // The main window is their Qt parent, but deleting them here releases their references to the
    // host's windows before the environment is destroyed.
    for (auto* dock : docks_) delete dock;
}

// Stores the menu for SyncViewMenu, which would have nothing to insert into otherwise. The three
// entries are the docks' own toggle actions, so their check marks follow the docks however those
// are shown or closed.
void ToolDocks::AddViewEntries(QMenu& menu) {
    viewMenu_ = &menu;
    auto* project = explorerDock_->toggleViewAction();
    project->setText(QStringLiteral("Project E&xplorer"));
    project->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    menu.addAction(project);
    auto* properties = propertiesDock_->toggleViewAction();
    properties->setText(QStringLiteral("Properties &Window"));
    properties->setShortcut(QKeySequence(Qt::Key_F4));
    menu.addAction(properties);
    auto* code = codeDock_->toggleViewAction();
    code->setText(QStringLiteral("&Code"));
    code->setShortcut(QKeySequence(Qt::Key_F7));
    code->setObjectName(QStringLiteral("codeAction"));
    menu.addAction(code);
    // The add-ins' windows, one entry per button they put on a command bar.
    toolWindowsSeparator_ = menu.addSeparator();
}

void ToolDocks::AddPagesPanel() {
    // The studio:: prefix is needed: inside this method the bare name would find the member
    // function and not the free one.
    pages_ = studio::AddPagesPanel(window_);
}

// SyncViewMenu comes last, as it indexes toolbars_ and copies icons from the actions that
// SyncToolbars has just made.
void ToolDocks::SyncFromHost() {
    SyncToolWindows();
    SyncToolbars();
    SyncViewMenu();
}

// Kept apart from SyncFromHost because the main window calls it at the end of its sync, once the
// surface and the selection are settled. The pages panel does not exist until AddPagesPanel has
// run, hence the check.
void ToolDocks::SyncPanels() {
    SyncCode();
    if (pages_) pages_->Sync();
}

// Makes the docks match the host's windows: docks of closed windows are deleted, missing ones are
// created, and then the visibility of each is copied over. A window that is merely hidden keeps
// its dock and its view.
void ToolDocks::SyncToolWindows() {
    auto windows = ide_.ToolWindows();
    // Docks of windows that closed go.
    std::erase_if(docks_, [&](ToolDock* dock) {
        if (!dock->Window()->Closed()) return false;
        // Set before the delete so that nothing in the dock's teardown is taken for the user
        // closing it.
        dock->syncing = true;
        delete dock;
        return true;
    });
    for (const auto& window : windows) {
        // Docks are matched by the window object and not by caption, since two windows may carry
        // the same caption.
        auto it = std::find_if(docks_.begin(), docks_.end(),
                               [&](ToolDock* d) { return d->Window() == window; });
        ToolDock* dock = nullptr;
        if (it == docks_.end()) {
            dock = new ToolDock(window, &window_);
            dock->View()->SetPressHandler(
                [this, view = dock->View()](const std::string& name, std::int32_t index) {
                    // press_ is looked up at the time of the click, so the handler may be set or
                    // replaced after the dock was made.
                    if (press_) press_(*view, name, index);
                });
            connect(dock->View(), &DocumentView::Refreshed, this, &ToolDocks::DocumentRefreshed);
            window_.addDockWidget(Qt::RightDockWidgetArea, dock);
            docks_.push_back(dock);
        } else {
            dock = *it;
        }
        dock->syncing = true;
        // Read once, so that the dock's visibility and the focus decision below rest on the same
        // answer.
        const bool visible = window->Visible();
        dock->setVisible(visible);
        dock->syncing = false;
        // The environment activates a tool window it shows, so the document's EnterFocus
        // runs, as in the IDE: otherwise the buttons stay as Show left them, disabled.
        if (visible && !std::exchange(dock->shown, true)) {
            // Focus runs on the change from hidden to visible, not on each sync. For a window seen
            // as visible, visible, hidden, visible in four syncs, it runs in the first and the
            // fourth; otherwise each sync would pull the focus away from where the user works.
            dock->raise();
            try {
                window->Focus();
            } catch (const platform::VbError& error) {
                ShowStatus(DescribeError(error));
            }
        } else if (!visible) {
            dock->shown = false;
        }
    }
}

// Host bars and controls count from 1, while toolbars_ counts from 0, so bar i is in slot i - 1.
// The loop starts at 2 because bar 1 is the menu bar, whose slot stays null. Toolbars are made
// once and kept, but their actions are rebuilt on each sync.
void ToolDocks::SyncToolbars() {
    auto bars = ide_.Vbe()->GetCommandBars();
    const int count = bars->Count();
    toolbars_.resize(static_cast<std::size_t>(count), nullptr);
    for (int i = 2; i <= count; ++i) {
        auto bar = bars->Item(i);
        QToolBar*& toolbar = toolbars_[static_cast<std::size_t>(i - 1)];
        // toolbar is a reference into the vector, so the assignment below fills the slot that
        // later syncs find.
        if (!toolbar) {
            toolbar = window_.addToolBar(FromBytes(bar->Name()));
            toolbar->setObjectName(QStringLiteral("commandBar%1").arg(i));
            toolbar->setIconSize(QSize(16, 16));
        }
        toolbar->clear();
        auto controls = bar->Controls();
        const int buttons = controls->Count();
        for (int b = 1; b <= buttons; ++b) {
            auto control = controls->Item(b);
            auto button = std::dynamic_pointer_cast<host::IdeButton>(control);
            const QString caption = FromBytes(control->Caption());
            QIcon icon = BuiltInIcon(caption, *window_.style());
            // A control that is not a button makes the cast null and keeps the icon chosen by
            // caption. A button with its own picture uses that, decoded from BMP bytes.
            if (button && !button->Face().empty()) {
                QImage face;
                face.loadFromData(button->Face().data(), static_cast<int>(button->Face().size()),
                                  "BMP");
                icon = QIcon(QPixmap::fromImage(face));
            }
            // Each control gets exactly one action, even with an empty caption, where "?" stands
            // in. SyncViewMenu depends on this, as it finds the action of control b at position b
            // - 1.
            QAction* action =
                toolbar->addAction(icon, caption.isEmpty() ? QStringLiteral("?") : caption);
            action->setToolTip(QString(caption).remove('&'));
            action->setObjectName(QStringLiteral("commandBar%1Button%2").arg(i).arg(b));
            // The environment's commands that the studio does not have are shown unavailable.
            if (IsBuiltIn(caption) && !IsImplemented(caption)) {
                action->setEnabled(false);
                action->setToolTip(QStringLiteral("%1 (not available in the studio)").arg(caption));
                // No click handler is connected, but the action is already on the toolbar and so
                // keeps its place in the count.
                continue;
            }
            // The captured control keeps the host's object alive as long as the connection lasts,
            // even if the bar changes in the meantime.
            connect(action, &QAction::triggered, this, [this, control, caption] {
                try {
                    ide_.Click(control);
                } catch (const std::exception& error) {
                    // A failed click is reported and the handler carries on to Clicked, so the
                    // window still syncs with whatever the add-in did before the error.
                    ShowStatus(DescribeError(error));
                }
                // The environment's own buttons for the studio's docks; the window has the
                // rest of the commands.
                if (caption == QStringLiteral("Project Explorer"))
                    explorerDock_->show();
                else if (caption == QStringLiteral("Properties Window"))
                    propertiesDock_->show();
                emit Clicked(caption);
            });
        }
        toolbar->setVisible(bar->Visible());
    }
}

// Rebuilds the add-ins' part of the View menu from the visible bars. Built-in captions are
// skipped, as the ones the studio supports have their own entries.
void ToolDocks::SyncViewMenu() {
    for (QAction* action : toolWindowActions_) {
        viewMenu_->removeAction(action);
        // Deleted later and not at once, because this sync may be running inside the action's own
        // triggered signal: a click emits Clicked, the window syncs, and that sync ends up here.
        action->deleteLater();
    }
    toolWindowActions_.clear();
    // Every button an add-in put on a visible command bar: the View entry clicks it, so that
    // the add-in decides what its window does.
    auto bars = ide_.Vbe()->GetCommandBars();
    for (int i = 2; i <= bars->Count(); ++i) {
        auto bar = bars->Item(i);
        if (!bar->Visible()) continue;
        auto controls = bar->Controls();
        for (int b = 1; b <= controls->Count(); ++b) {
            auto control = controls->Item(b);
            const QString caption = FromBytes(control->Caption());
            if (IsBuiltIn(caption) || caption.isEmpty()) continue;
            auto* action = new QAction(caption, viewMenu_);
            action->setToolTip(QString(caption).remove('&'));
            // For a button "&Wizard" on a bar named Standard this reads: Clicks "Wizard" on the
            // Standard toolbar.
            action->setStatusTip(QStringLiteral("Clicks \"%1\" on the %2 toolbar")
                                     .arg(QString(caption).remove('&'), FromBytes(bar->Name())));
            // Control 3 of the bar takes its icon from the toolbar's action at index 2. The bounds
            // check covers a toolbar with fewer actions than the bar has controls.
            if (QToolBar* toolbar = toolbars_[static_cast<std::size_t>(i - 1)])
                if (b - 1 < toolbar->actions().size())
                    action->setIcon(toolbar->actions()[b - 1]->icon());
            connect(action, &QAction::triggered, this, [this, control, caption] {
                try {
                    ide_.Click(control);
                } catch (const std::exception& error) {
                    ShowStatus(DescribeError(error));
                }
                emit Clicked(caption);
            });
            // Inserted before the separator, which serves as a fixed mark, so the entries keep the
            // order of the bars and stay above whatever the menu holds after it.
            viewMenu_->insertAction(toolWindowsSeparator_, action);
            toolWindowActions_.push_back(action);
        }
    }
    viewMenu_->menuAction()->setToolTip({});
}

// Fills the code view with the selected form's code. It skips the work while the dock is hidden
// and relies on visibilityChanged to call it again. An entry without a form, or a closed session,
// gives an empty view titled Code.
void ToolDocks::SyncCode() {
    if (!codeDock_->isVisible()) return;
    const host::Session::Entry* entry = session_.IsOpen() ? session_.Selected() : nullptr;
    QString text, title = QStringLiteral("Code");
    if (entry && entry->form) {
        // The code part as VB's code window shows it: without the Attribute lines VB keeps
        // for itself.
        bool head = true;
        for (const auto& line : session_.Forms()[*entry->form].document->File().Trailer()) {
            // The compared text is ten characters long, the word and its space. Only the leading
            // run is dropped: after two Attribute lines and "Option Explicit", head is false, and
            // an Attribute line further down is shown.
            if (head && line.text.substr(0, 10) == "Attribute ") continue;
            head = false;
            text += FromBytes(line.text, session_.CodePage()) + '\n';
        }
        title =
            QStringLiteral("%1 (Code, read-only)").arg(FromBytes(entry->name, session_.CodePage()));
    }
    codeDock_->setWindowTitle(title);
    // Setting the text resets the cursor and the scroll position, so it is left alone when nothing
    // changed; syncs are frequent and the user may be reading.
    if (codeView_->toPlainText() != text) codeView_->setPlainText(text);
}

// The caption must match the action's text exactly, including an ampersand that marks a mnemonic.
// The pointer is good until the next sync, which replaces these actions.
QAction* ToolDocks::ToolWindowAction(const QString& caption) const {
    for (QAction* action : toolWindowActions_)
        if (action->text() == caption) return action;
    return nullptr;
}

// docks_ grows at its end, so searching backwards finds the newest dock with that title. A dock's
// title is the caption its window had when the dock was made.
QDockWidget* ToolDocks::ToolWindowDock(const QString& caption) const {
    // An add-in that connects again makes a new window; the one it left stays hidden.
    for (auto it = docks_.rbegin(); it != docks_.rend(); ++it)
        if ((*it)->windowTitle() == caption) return *it;
    return nullptr;
}

DocumentView* ToolDocks::ToolWindowView(const QString& caption) const {
    // The cast holds because ToolWindowDock returns entries of docks_, which are ToolDock objects,
    // and a null result stays null.
    auto* dock = static_cast<ToolDock*>(ToolWindowDock(caption));
    return dock ? dock->View() : nullptr;
}

// Covers hidden tool windows as well as visible ones. The views belong to their docks, so the
// pointers must not be kept past a sync that may delete a dock.
std::vector<DocumentView*> ToolDocks::Views() const {
    std::vector<DocumentView*> views;
    for (ToolDock* dock : docks_) views.push_back(dock->View());
    return views;
}

// Asks the widgets and not the host: Qt also reports a dock as not visible while the main window
// itself is hidden.
bool ToolDocks::AnyToolWindowShown() const {
    return std::any_of(docks_.begin(), docks_.end(),
                       [](ToolDock* dock) { return dock->isVisible(); });
}

// Takes the host's one-based index. It returns null outside the range known since the last sync,
// and also for index 1, the menu bar, which has no toolbar.
QToolBar* ToolDocks::CommandBarToolbar(int index) const {
    if (index < 1 || static_cast<std::size_t>(index) > toolbars_.size()) return nullptr;
    return toolbars_[static_cast<std::size_t>(index - 1)];
}

void ToolDocks::ShowStatus(const QString& text) {
    window_.statusBar()->showMessage(text);
}

}  // namespace studio
