#pragma once
// The studio's main window: a second front end of the design host. It opens a project or a
// form file into the host's environment and shows the design surface of the selected form
// between the docks. It composes parts that each own one job, as Qt Designer keeps its
// actions and task menus apart from its windows:
// - FileActions: Open, Open Recent, Save, Save As, the code page of each project and the
//   question before unsaved edits are dropped;
// - ToolDocks: the environment's tool windows as dock widgets, its command bars as toolbars,
//   the project explorer, Properties, Code and Pages docks;
// - WizardTaskMenu: the navigator's commands on a wizard and the choice of the wizard the
//   navigator works on.
// Add-ins are loaded through the Add-In Manager, or at start-up (StartAddIns, once the window
// is up).
//
// The window itself keeps the selection and the undo steps. A click on the design surface (or
// a choice in the Properties window's list) selects a control; the Properties window shows
// it, and a value typed there is written through the designer's property write. Every button
// press in a tool window and every property edit is one undoable step: the forms are
// snapshotted before it and restored by Edit > Undo.
#include <QMainWindow>
#include <QPointer>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "host/ide/host_services.h"
#include "host/ide/ide.h"
#include "host/model/page_changes.h"
#include "host/session/session.h"
#include "studio/clipboard.h"
#include "studio/file_actions.h"
#include "studio/message_box.h"
#include "studio/tool_docks.h"
#include "studio/wizard_task_menu.h"

class QScrollArea;
class QSettings;
class QUndoStack;

namespace studio {

class DesignSurface;
class DocumentView;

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
    /// Opens a project or form file in the code page kept for it, as File > Open does.
    bool OpenFile(const QString& path);
    /// Selects a control of the form shown (nullptr: the form), as a click on it does.
    void SelectControl(const host::ControlNode* control);
    /// The control selected on the form shown, or nullptr for the form itself.
    const host::ControlNode* SelectedControl() const;
    /// Writes a property of the selected control, as typing it in the Properties window
    /// does: one undoable step; a refusal is shown in a message box.
    void EditProperty(const std::string& property, const std::optional<platform::Variant>& value,
                      const QString& typed = {});
    /// Selects (and with activate, opens the designer of) a component by name.
    bool SelectComponent(const QString& name, bool activate = false);
    /// Presses a button of the tool window document shown in the dock, as a click on it does:
    /// one undoable step.
    void Press(DocumentView& view, const std::string& name, std::int32_t index);
    /// The pages of every open form as they are now, for PageChangesSince.
    std::vector<host::PageCensus> PageCensuses() const;
    /// What happened to the pages since before ("renumbered fpgPage 2→1; shows fpgPage(1),
    /// page 2 of 3"), empty for nothing; the renumberings alone go to renumbered when given.
    QString PageChangesSince(const std::vector<host::PageCensus>& before,
                             QString* renumbered = nullptr) const;
    /// Shows the Add-In Manager and applies what was chosen in it.
    void ShowAddInManager();
    /// Takes everything the environment shows again: tool windows, command bars, the design
    /// surface and the actions' state.
    void SyncFromHost();

    host::Ide& Ide() noexcept { return *ide_; }
    host::Session& CurrentSession() noexcept { return *session_; }
    QtMessageBox& MessageBoxes() noexcept { return messageBox_; }
    DesignSurface* Surface() const noexcept { return surface_; }
    QScrollArea* SurfaceArea() const noexcept { return surfaceArea_; }
    QUndoStack* UndoStack() const noexcept { return undo_; }
    FileActions& Files() const noexcept { return *files_; }
    ToolDocks& Docks() const noexcept { return *docks_; }
    WizardTaskMenu& WizardTasks() const noexcept { return *tasks_; }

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
    void SyncSurface();
    /// A line of the form itself typed in the Properties window: one undoable step.
    void EditFormLine(const std::string& property, const std::optional<platform::Variant>& value,
                      const QString& typed);
    /// Runs change as one undoable step named text, when it changes any form.
    void Edit(const QString& text, const std::function<void()>& change);
    void UpdateActions();
    void ShowFailures();
    /// After a command bar button or a View entry of an add-in was clicked.
    void OnCommandClicked(const QString& caption);
    void Restore(const std::vector<std::pair<std::size_t, host::Session::FormSnapshot>>& forms);
    void OnEntrySelected(int entry);
    void OnEntryActivated(int entry);

    StudioOptions options_;
    QtMessageBox messageBox_;
    QtClipboard clipboard_;
    std::unique_ptr<host::HostServices> services_;
    platform::ClipboardService* savedClipboard_ = nullptr;
    std::unique_ptr<host::Ide> ide_;
    std::unique_ptr<host::Session> session_;
    std::unique_ptr<QSettings> settings_;
    bool shutDown_ = false;
    std::optional<Selection> selection_;

    DesignSurface* surface_ = nullptr;
    QScrollArea* surfaceArea_ = nullptr;
    QUndoStack* undo_ = nullptr;
    // The parts, children of the window.
    FileActions* files_ = nullptr;
    ToolDocks* docks_ = nullptr;
    WizardTaskMenu* tasks_ = nullptr;
};

}  // namespace studio
