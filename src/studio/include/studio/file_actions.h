#pragma once
// The studio's file commands, kept apart from the window as Qt Designer keeps its actions:
// File > Open Project, Open Recent, Save and Save As, View > Code Page, and the question
// before unsaved edits are dropped.
//
// Save writes the changed forms atomically; when one changed on disk since it was read, it
// offers to reload it (dropping the edits), to save the edits to another file, or to cancel.
// The recent files and the code page each project is read in are kept in the settings, the
// code page by the project's absolute path.
//
// The part changes the session only; the window that composes it learns what changed from
// its signals, in this order: Reopened and EntriesChanged when another project (or the same
// one read again) is open or a failed reload closed it, then Changed once the environment's
// selection is what the user sees next.
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "formfile/text.h"
#include "host/session/session.h"

class QAction;
class QMainWindow;
class QMenu;
class QSettings;

namespace studio {

class QtMessageBox;

class FileActions : public QObject {
    Q_OBJECT
  public:
    /// Every reference outlives the part; the window is the parent of its dialogs and the
    /// owner of the status bar the part reports in.
    FileActions(QMainWindow& window, host::Session& session, QtMessageBox& boxes,
                QSettings& settings);

    /// Open Project, Open Recent, Save and Save As, at the end of menu.
    void AddFileEntries(QMenu& menu);
    /// Code Page, at the end of menu.
    void AddCodePageMenu(QMenu& menu);

    /// Opens a project or form file in the code page kept for it (Windows-1252 when none
    /// is), asking first when there are unsaved edits; errors are shown in a message box.
    /// Returns whether the file is open.
    bool OpenFile(const QString& path);
    /// Opens a project or form file in a code page, which is kept for that file when it is
    /// not the default or another was kept.
    bool OpenFile(const QString& path, formfile::CodePage codePage);
    /// Saves every changed form; errors are shown. A form changed on disk is offered for
    /// Reload, Save As or Cancel. Returns whether everything was saved.
    bool Save();
    /// Writes the form shown to a file the user chooses and moves the session to it.
    bool SaveAs();
    /// Reads the project again in another code page (asking first when there are unsaved
    /// edits) and keeps the choice for it.
    bool SetCodePage(formfile::CodePage codePage);
    /// Asks whether to save unsaved edits before they are dropped; Yes saves. Returns
    /// whether the caller may go on.
    bool ConfirmDiscard();
    /// Chooses the file Save As writes; a dialog unless tests replace it. An empty answer
    /// cancels.
    void SetSaveAsChooser(std::function<QString(const QString& suggested)> chooser) {
        saveAsChooser_ = std::move(chooser);
    }

    /// The recent files, newest first.
    QStringList RecentFiles() const;
    QAction* OpenAction() const noexcept { return open_; }
    QMenu* RecentMenu() const noexcept { return recent_; }
    QMenu* CodePageMenu() const noexcept { return codePages_; }

    /// Checks the session's code page and enables the menu while a project is open.
    void SyncCodePageMenu();
    /// Enables Save while a project is open and Save As while a form is selected.
    void UpdateActions();

  signals:
    /// The session holds a project read afresh, or none after a failed reload: the undo steps
    /// and the selection of the one before are gone.
    void Reopened();
    /// The session's components changed (another project, a reload, a form moved by Save As
    /// or a project closed after a failed reload).
    void EntriesChanged();
    /// The session or the environment's selection changed; the window shows it all again.
    void Changed();
    /// A save wrote what there was to write: the unsaved state changed.
    void Saved();

  private:
    bool Reload();
    std::optional<formfile::CodePage> StoredCodePage(const QString& path) const;
    void ShowWarnings(const QString& opened);
    void AddRecent(const QString& path);
    void FillRecentMenu();
    void ShowStatus(const QString& text);

    QMainWindow& window_;
    host::Session& session_;
    QtMessageBox& boxes_;
    QSettings& settings_;
    std::function<QString(const QString&)> saveAsChooser_;
    QAction* open_ = nullptr;
    QMenu* recent_ = nullptr;
    QAction* save_ = nullptr;
    QAction* saveAs_ = nullptr;
    QMenu* codePages_ = nullptr;
};

}  // namespace studio
