#pragma once
// The studio's main window: a second front end of the design host. It opens a project or a
// form file into the host's environment, shows the environment's command bars as toolbars,
// the project explorer, the design surface of the selected form, and every tool window that
// an add-in opens as a dock widget hosting its user document. Add-ins are loaded through the
// Add-In Manager, or at start-up (StartAddIns, once the window is up).
//
// A click on the design surface (or a choice in the Properties window's list) selects a
// control; the Properties window shows it, and a value typed there is written through the
// designer's property write. Every button press in a tool window and every property edit is
// one undoable step: the forms are snapshotted before it and restored by Edit > Undo. A right
// click on a wizard offers the navigator's nine commands, each a click on the navigator's own
// button.
//
// File > Save writes the changed forms atomically; when one changed on disk since it was
// read, the window offers to reload it (dropping the edits), to save the edits to another
// file, or to cancel. The window asks before unsaved edits are dropped. The code page a
// project is read in is chosen under View > Code Page and kept per project in the settings.
//
// Command bar buttons of the environment that the studio has no command for are disabled;
// the add-ins' own buttons are clicked through the environment.
#include <QMainWindow>
#include <QPointer>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "host/ide/host_services.h"
#include "host/ide/ide.h"
#include "studio/clipboard.h"
#include "studio/message_box.h"
#include "studio/session.h"

class QDockWidget;
class QLabel;
class QPlainTextEdit;
class QMenu;
class QScrollArea;
class QSettings;
class QToolBar;
class QUndoStack;

namespace studio {

class DesignSurface;
class DocumentView;
class PagesPanel;
class ProjectExplorer;
class PropertiesWindow;
class ToolDock;

struct StudioOptions {
    /// The per-user registry file (add-in entries, COM classes, the add-ins' settings).
    std::filesystem::path registryPath = host::RegistryFile::DefaultPath();
    /// Where the add-in module is looked for when it is not registered; the folder of the
    /// executable when not given.
    std::optional<std::filesystem::path> moduleDirectory;
    /// The studio's own settings (recent files, code pages) in this INI file instead of the
    /// user's.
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
    /// Opens a project or form file in a code page (asking first when there are unsaved
    /// edits), which is kept for that file.
    bool OpenFile(const QString& path, formfile::CodePage codePage);
    /// Saves every changed form; errors are shown. A form changed on disk is offered for
    /// Reload, Save As or Cancel. Returns whether everything was saved.
    bool Save();
    /// Writes the form shown to a file the user chooses and moves the session to it.
    bool SaveAs();
    /// Reads the project again in another code page (asking first when there are unsaved
    /// edits) and keeps the choice for it.
    bool SetCodePage(formfile::CodePage codePage);
    /// Chooses the file File > Save As writes; a dialog unless tests replace it. An empty
    /// answer cancels.
    void SetSaveAsChooser(std::function<QString(const QString& suggested)> chooser) {
        saveAsChooser_ = std::move(chooser);
    }
    /// Selects a control of the form shown (nullptr: the form), as a click on it does.
    void SelectControl(const host::ControlNode* control);
    /// Makes a wizard of the form shown the one the navigator works on: the host leads with
    /// it and selects the form again, so that the add-in's tracking hands it over.
    void ChooseWizard(const host::ControlNode* wizard);
    /// The control selected on the form shown, or nullptr for the form itself.
    const host::ControlNode* SelectedControl() const;
    /// Writes a property of the selected control, as typing it in the Properties window
    /// does: one undoable step; a refusal is shown in a message box.
    void EditProperty(const std::string& property, const std::optional<platform::Variant>& value,
                      const QString& typed = {});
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
    QMenu* CodePageMenu() const noexcept { return codePages_; }
    /// View > Navigator's Wizard: the wizards of the form shown, the navigator's checked.
    QMenu* NavigatorWizardMenu() const noexcept { return navigatorWizards_; }
    /// The status bar's note of the wizard the navigator works on.
    QLabel* NavigatorNote() const noexcept { return navigatorNote_; }
    /// View > Code: the code part of the form shown, read-only, in a dock.
    QDockWidget* CodeDock() const noexcept { return codeDock_; }
    QPlainTextEdit* CodeView() const noexcept { return codeView_; }
    /// The menu of a right click on a wizard (the navigator's commands), once it was asked
    /// for.
    QMenu* WizardMenu() const noexcept { return wizardMenu_; }
    PropertiesWindow* Properties() const noexcept { return properties_; }
    PagesPanel* Pages() const noexcept { return pages_; }
    QScrollArea* SurfaceArea() const noexcept { return surfaceArea_; }
    /// View's entry for the tool window of an add-in, by the caption of its command bar
    /// button, or nullptr.
    QAction* ToolWindowAction(const QString& caption) const;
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
    struct EditStep;
    class EditCommand;
    /// What the labels of the tool windows' documents show, to be shown again by an undo.
    struct LabelText {
        QPointer<DocumentView> view;
        std::string name;
        std::int32_t index;
        QString text;
    };
    std::vector<LabelText> Labels() const;
    static void ShowLabels(const std::vector<LabelText>& labels);
    /// What is selected, by name, so that it outlives the designer an undo rebuilds.
    struct Selection {
        std::string form;
        std::string control;  ///< "" for the form itself
        std::optional<std::int32_t> index;
    };

    void BuildMenus();
    void SyncToolWindows();
    void SyncToolbars();
    void SyncWizardPagesMenu();
    void SyncSurface();
    void SyncViewMenu();
    void SyncCodePageMenu();
    void SyncNavigatorWizard();
    void SyncCode();
    /// A line of the form itself typed in the Properties window: one undoable step.
    void EditFormLine(const std::string& property, const std::optional<platform::Variant>& value,
                      const QString& typed);
    void ShowWizardMenu(const host::ControlNode* wizard, QPoint globalPos);
    void FillNavigatorMenu(QMenu& menu, bool shortcuts);
    /// Runs change as one undoable step named text, when it changes any form.
    void Edit(const QString& text, const std::function<void()>& change);
    bool Reload();
    std::optional<formfile::CodePage> StoredCodePage(const QString& path) const;
    void UpdateActions();
    void ShowFailures();
    void ShowWarnings(const QString& opened);
    void ShowError(const QString& text);
    bool ConfirmDiscard();
    void AddRecent(const QString& path);
    void FillRecentMenu();
    void Restore(const std::vector<std::pair<std::size_t, Session::FormSnapshot>>& forms);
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
    std::optional<Selection> selection_;
    std::function<QString(const QString&)> saveAsChooser_;

    ProjectExplorer* explorer_ = nullptr;
    DesignSurface* surface_ = nullptr;
    QUndoStack* undo_ = nullptr;
    QMenu* wizardPages_ = nullptr;
    QMenu* recent_ = nullptr;
    QMenu* codePages_ = nullptr;
    QMenu* navigatorWizards_ = nullptr;
    QLabel* navigatorNote_ = nullptr;
    QDockWidget* codeDock_ = nullptr;
    QPlainTextEdit* codeView_ = nullptr;
    QMenu* viewMenu_ = nullptr;
    QMenu* wizardMenu_ = nullptr;
    QAction* saveAction_ = nullptr;
    QAction* saveAsAction_ = nullptr;
    QAction* toolWindowsSeparator_ = nullptr;
    std::vector<QAction*> toolWindowActions_;
    PropertiesWindow* properties_ = nullptr;
    PagesPanel* pages_ = nullptr;
    QDockWidget* propertiesDock_ = nullptr;
    QDockWidget* explorerDock_ = nullptr;
    QScrollArea* surfaceArea_ = nullptr;
    std::vector<ToolDock*> docks_;
    std::vector<QToolBar*> toolbars_;  // by command bar index - 1; nullptr for the menu bar
};

}  // namespace studio
