#pragma once
// The studio's main window: a second front end of the design host. It opens a project or a
// form file into the host's environment, shows the environment's command bars as toolbars,
// the project explorer, the design surface of the selected form, and every tool window that
// an add-in opens as a dock widget hosting its user document. Add-ins are loaded through the
// Add-In Manager, or at start-up (StartAddIns, once the window is up).
//
// Every button press in a tool window is one undoable step: the forms are snapshotted before
// the press and restored by Edit > Undo. File > Save writes the changed forms atomically; the
// window asks before unsaved edits are dropped.
#include <QMainWindow>
#include <QPointer>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "host/ide/host_services.h"
#include "host/ide/ide.h"
#include "studio/clipboard.h"
#include "studio/message_box.h"
#include "studio/session.h"

class QDockWidget;
class QMenu;
class QSettings;
class QToolBar;
class QUndoStack;

namespace studio {

class DesignSurface;
class DocumentView;
class ProjectExplorer;
class ToolDock;

struct StudioOptions {
    /// The per-user registry file (add-in entries, COM classes, the add-ins' settings).
    std::filesystem::path registryPath = host::RegistryFile::DefaultPath();
    /// Where the add-in module is looked for when it is not registered; the folder of the
    /// executable when not given.
    std::optional<std::filesystem::path> moduleDirectory;
    /// The studio's own settings (recent files) in this INI file instead of the user's.
    std::optional<QString> settingsFile;
};

class StudioWindow : public QMainWindow {
    Q_OBJECT
  public:
    explicit StudioWindow(StudioOptions options = {});
    ~StudioWindow() override;

    /// The environment's start-up: add-ins set to load on start-up connect (mode 1) and get
    /// OnStartupComplete. Call once the window is shown.
    void StartAddIns();
    /// Opens a project or form file (asking first when there are unsaved edits); errors are
    /// shown in a message box. Returns whether the file is open.
    bool OpenFile(const QString& path);
    /// Saves every changed form; errors are shown. Returns whether everything was saved.
    bool Save();
    /// Selects (and with activate, opens the designer of) a component by name.
    bool SelectComponent(const QString& name, bool activate = false);
    /// Presses a button of the tool window document shown in the dock, as a click on it does.
    void Press(DocumentView& view, const std::string& name, std::int32_t index);
    /// Shows the Add-In Manager and applies what was chosen in it.
    void ShowAddInManager();
    /// Takes everything the environment shows again: tool windows, command bars, the design
    /// surface and the actions' state.
    void SyncFromHost();

    host::Ide& Ide() noexcept { return *ide_; }
    Session& CurrentSession() noexcept { return *session_; }
    QtMessageBox& MessageBoxes() noexcept { return messageBox_; }
    ProjectExplorer* Explorer() const noexcept { return explorer_; }
    DesignSurface* Surface() const noexcept { return surface_; }
    QUndoStack* UndoStack() const noexcept { return undo_; }
    QMenu* WizardPagesMenu() const noexcept { return wizardPages_; }
    QMenu* RecentMenu() const noexcept { return recent_; }
    /// The dock of the tool window with that caption, or nullptr.
    QDockWidget* ToolWindowDock(const QString& caption) const;
    /// The document view in that dock, or nullptr.
    DocumentView* ToolWindowView(const QString& caption) const;
    /// The toolbar that shows command bar index (one-based), or nullptr.
    QToolBar* CommandBarToolbar(int index) const;
    /// The recent files, newest first.
    QStringList RecentFiles() const;

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    struct PressStep;
    class PressCommand;

    void BuildMenus();
    void SyncToolWindows();
    void SyncToolbars();
    void SyncWizardPagesMenu();
    void SyncSurface();
    void UpdateActions();
    void ShowFailures();
    void ShowError(const QString& text);
    bool ConfirmDiscard();
    void AddRecent(const QString& path);
    void FillRecentMenu();
    void Restore(const std::vector<std::pair<std::size_t, std::string>>& forms);
    void OnEntrySelected(int entry);
    void OnEntryActivated(int entry);

    StudioOptions options_;
    QtMessageBox messageBox_;
    QtClipboard clipboard_;
    std::unique_ptr<host::HostServices> services_;
    platform::ClipboardService* savedClipboard_ = nullptr;
    std::unique_ptr<host::Ide> ide_;
    std::unique_ptr<Session> session_;
    std::unique_ptr<QSettings> settings_;
    bool shutDown_ = false;

    ProjectExplorer* explorer_ = nullptr;
    DesignSurface* surface_ = nullptr;
    QUndoStack* undo_ = nullptr;
    QMenu* wizardPages_ = nullptr;
    QMenu* recent_ = nullptr;
    QAction* saveAction_ = nullptr;
    std::vector<ToolDock*> docks_;
    std::vector<QToolBar*> toolbars_;  // by command bar index - 1; nullptr for the menu bar
};

}  // namespace studio
