#pragma once
// The studio's docks and toolbars, as the environment has them: every tool window an add-in
// opens is a dock widget hosting its user document, shown and hidden as the environment
// shows and hides the window (closing the dock hides the window, as closing a tool window
// does in the IDE), and every command bar but the menu bar is a toolbar. View lists a button
// of each add-in's command bar, which clicks it, so that the add-in decides what its window
// does. Beside them are the studio's own docks: the project explorer, the Properties window,
// the form's code (read-only) and the Pages panel.
//
// Command bar buttons of the environment that the studio has no command for are disabled;
// every other button is clicked through the environment, and Clicked says which one it was.
// A dock of a window that closed goes at the next sync; an add-in that connects again makes
// a new window, and the one it left stays, hidden.
#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "host/session/session.h"

class QAction;
class QDockWidget;
class QMenu;
class QPlainTextEdit;
class QToolBar;

namespace host {
class Ide;
}

namespace studio {

class DocumentView;
class PagesPanel;
class ProjectExplorer;
class PropertiesWindow;
class StudioWindow;
class ToolDock;

class ToolDocks : public QObject {
    Q_OBJECT
  public:
    /// A press on a button of a tool window's document.
    using PressHandler =
        std::function<void(DocumentView& view, const std::string& name, std::int32_t index)>;

    /// Makes the project explorer, Properties and Code docks of window; the references
    /// outlive the part.
    ToolDocks(StudioWindow& window, host::Ide& ide, const host::Session& session);
    /// Deletes the tool windows' docks; the session may go after this, the environment too.
    ~ToolDocks() override;

    /// View's entries for the studio's own docks, then the add-ins' entries as they come and
    /// a separator after them, at the end of menu.
    void AddViewEntries(QMenu& menu);
    /// Adds the Pages panel's dock. Call once the window's View menu is built.
    void AddPagesPanel();
    /// What a press in a tool window does; set before the first sync.
    void SetPressHandler(PressHandler handler) { press_ = std::move(handler); }

    /// Takes the environment's tool windows, command bars and the add-ins' View entries
    /// again.
    void SyncFromHost();
    /// Shows the selected form's code and the navigator's pages again.
    void SyncPanels();

    ProjectExplorer* Explorer() const noexcept { return explorer_; }
    PropertiesWindow* Properties() const noexcept { return properties_; }
    PagesPanel* Pages() const noexcept { return pages_; }
    QDockWidget* ExplorerDock() const noexcept { return explorerDock_; }
    QDockWidget* PropertiesDock() const noexcept { return propertiesDock_; }
    /// View > Code: the code part of the form shown, read-only, in a dock.
    QDockWidget* CodeDock() const noexcept { return codeDock_; }
    QPlainTextEdit* CodeView() const noexcept { return codeView_; }

    /// View's entries for the add-ins' buttons, in command bar order.
    const std::vector<QAction*>& ToolWindowActions() const noexcept { return toolWindowActions_; }
    /// View's entry for the tool window of an add-in, by the caption of its command bar
    /// button, or nullptr.
    QAction* ToolWindowAction(const QString& caption) const;
    /// The newest dock of the tool window with that caption, or nullptr.
    QDockWidget* ToolWindowDock(const QString& caption) const;
    /// The document view in that dock, or nullptr.
    DocumentView* ToolWindowView(const QString& caption) const;
    /// The documents of every tool window's dock, oldest first.
    std::vector<DocumentView*> Views() const;
    /// Whether a tool window's dock is visible.
    bool AnyToolWindowShown() const;
    /// The toolbar that shows command bar index (one-based), or nullptr.
    QToolBar* CommandBarToolbar(int index) const;

  signals:
    /// A command bar button or a View entry of an add-in was clicked through the environment,
    /// by its caption; the Project Explorer and Properties Window buttons have shown their
    /// docks.
    void Clicked(QString caption);
    /// A tool window's document took the document's state again.
    void DocumentRefreshed();

  private:
    void SyncToolWindows();
    void SyncToolbars();
    void SyncViewMenu();
    void SyncCode();
    void ShowStatus(const QString& text);

    StudioWindow& window_;
    host::Ide& ide_;
    const host::Session& session_;
    PressHandler press_;
    ProjectExplorer* explorer_ = nullptr;
    PropertiesWindow* properties_ = nullptr;
    PagesPanel* pages_ = nullptr;
    QDockWidget* explorerDock_ = nullptr;
    QDockWidget* propertiesDock_ = nullptr;
    QDockWidget* codeDock_ = nullptr;
    QPlainTextEdit* codeView_ = nullptr;
    QMenu* viewMenu_ = nullptr;
    QAction* toolWindowsSeparator_ = nullptr;
    std::vector<QAction*> toolWindowActions_;
    std::vector<ToolDock*> docks_;
    std::vector<QToolBar*> toolbars_;  // by command bar index - 1; nullptr for the menu bar
};

}  // namespace studio
