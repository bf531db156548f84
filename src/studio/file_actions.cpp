/*
 * Carries out the studio's file commands on one session: opening, reloading, saving and choosing
 * the code page, along with the menus that start them. AddFileEntries and AddCodePageMenu create
 * the actions the other methods touch, so both must run before a project is opened or the menus
 * are updated. A command changes the session first and then tells its listeners, with Reopened
 * before EntriesChanged before Changed. The results build on each other: OpenFile asks
 * ConfirmDiscard, which may rest on Save, so a cancelled save also stops the opening. The recent
 * list and the projects' code pages are kept in the settings.
 */
#include "studio/file_actions.h"

#include <QAction>
#include <QActionGroup>
#include <QFileDialog>
#include <QFileInfo>
#include <QMainWindow>
#include <QMenu>
#include <QSettings>
#include <QStatusBar>
#include <filesystem>

#include "host/files/text_codec.h"
#include "host/session/session.h"
#include "studio/message_box.h"
#include "studio/text.h"
#include "studio/window_common.h"

namespace studio {

namespace {

// Below ten, so that every entry of the recent menu gets a single digit as its access key.
constexpr int kMaxRecent = 8;
const char* const kRecentKey = "recentFiles";
const char* const kCodePagesKey = "codePages";

// What a code page is for, beside its number in the menu. The pages themselves are the host's.
QString CodePageName(formfile::CodePage codePage) {
    return QString::fromUtf8(host::files::CodePageName(codePage));
}

// The settings key of a project's code page: its absolute path, with the characters
// QSettings takes for groups escaped.
QString CodePageKey(const QString& path) {
    QString key = QFileInfo(path).absoluteFilePath();
    // The percent sign goes first; done later, it would escape the escapes again. "/a/b%c" becomes
    // "%2Fa%2Fb%25c", one flat key inside the codePages group.
    key.replace('%', "%25").replace('/', "%2F").replace('\\', "%5C");
    return QStringLiteral("%1/%2").arg(QLatin1String(kCodePagesKey), key);
}

}  // namespace

// The window becomes the QObject parent. The session, the boxes and the settings are held by
// reference and must outlive this object.
FileActions::FileActions(QMainWindow& window, host::Session& session, QtMessageBox& boxes,
                         QSettings& settings)
    : QObject(&window), window_(window), session_(session), boxes_(boxes), settings_(settings) {}

void FileActions::AddFileEntries(QMenu& menu) {
    open_ = menu.addAction(QStringLiteral("&Open Project..."), this, [this] {
        const QString path = QFileDialog::getOpenFileName(
            &window_, QStringLiteral("Open Project"), QString(),
            QStringLiteral("Projects and forms (*.vbp *.frm *.ctl *.dob *.pag);;All files (*)"));
        // A cancelled dialog returns an empty path, and the open project stays untouched.
        if (!path.isEmpty()) OpenFile(path);
    });
    open_->setShortcut(QKeySequence::Open);
    open_->setObjectName(QStringLiteral("openAction"));
    recent_ = menu.addMenu(QStringLiteral("Open &Recent"));
    recent_->setObjectName(QStringLiteral("recentMenu"));
    save_ = menu.addAction(QStringLiteral("&Save"), this, [this] { Save(); });
    save_->setShortcut(QKeySequence::Save);
    save_->setObjectName(QStringLiteral("saveAction"));
    saveAs_ = menu.addAction(QStringLiteral("Save &As..."), this, [this] { SaveAs(); });
    saveAs_->setShortcut(QKeySequence::SaveAs);
    saveAs_->setObjectName(QStringLiteral("saveAsAction"));
    // Needs recent_, which is created above, and shows the list stored by earlier runs.
    FillRecentMenu();
}

void FileActions::AddCodePageMenu(QMenu& menu) {
    codePages_ = menu.addMenu(QStringLiteral("&Code Page"));
    codePages_->setObjectName(QStringLiteral("codePageMenu"));
    // The group is exclusive, so Qt moves the tick as soon as an item is clicked, before
    // SetCodePage has succeeded.
    auto* group = new QActionGroup(codePages_);
    for (formfile::CodePage codePage : host::files::KnownCodePages()) {
        const int number = static_cast<int>(codePage);
        QAction* action =
            codePages_->addAction(QStringLiteral("%1 %2").arg(number).arg(CodePageName(codePage)));
        action->setStatusTip(QStringLiteral("Reads the project in code page %1").arg(number));
        action->setCheckable(true);
        action->setData(number);
        action->setObjectName(QStringLiteral("codePage%1").arg(number));
        group->addAction(action);
        // Connected to triggered and not to toggled: SyncCodePageMenu sets the ticks from code,
        // and that must not open the project again.
        connect(action, &QAction::triggered, this, [this, codePage] { SetCodePage(codePage); });
    }
}

bool FileActions::OpenFile(const QString& path) {
    // A project without a stored choice is read as Windows-1252.
    return OpenFile(path, StoredCodePage(path).value_or(formfile::CodePage::Windows1252));
}

std::optional<formfile::CodePage> FileActions::StoredCodePage(const QString& path) const {
    const QVariant stored = settings_.value(CodePageKey(path));
    // No entry is kept apart from a stored Windows-1252, because OpenFile decides by it whether
    // the default page has to be written.
    if (!stored.isValid()) return std::nullopt;
    return host::files::CodePageOf(stored.toInt());
}

bool FileActions::OpenFile(const QString& path, formfile::CodePage codePage) {
    // Asked before the session is touched, so cancelling leaves the project and its edits as they
    // were.
    if (!ConfirmDiscard()) return false;
    try {
        // If this throws, the method ends before any signal is sent and before the recent list or
        // the stored code page changes.
        session_.Open(std::filesystem::path(path.toStdString()), codePage);
    } catch (const formfile::Error& error) {
        ShowError(boxes_, QString::fromLocal8Bit(error.what()));
        return false;
    } catch (const std::exception& error) {
        ShowError(boxes_, DescribeError(error));
        return false;
    }
    // Sent first, so that listeners drop what belongs to the forms of the previous project before
    // they hear about the new entries.
    emit Reopened();
    boxes_.SetCodePage(codePage);
    AddRecent(QFileInfo(path).absoluteFilePath());
    // The default page is stored only over an existing entry. Without that, a project once kept
    // under another page would go back to it at the next opening, while projects that never left
    // the default add nothing to the settings.
    if (codePage != formfile::CodePage::Windows1252 || StoredCodePage(path))
        settings_.setValue(CodePageKey(path), static_cast<int>(codePage));
    emit EntriesChanged();
    // The first form is the one shown, as the IDE opens a project with it selected.
    const auto& entries = session_.Entries();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // Entries without a form are passed over. If no entry has one, the selection stays as Open
        // left it.
        if (!entries[i].form) continue;
        session_.Select(i);
        break;
    }
    emit Changed();
    // Comes last because it may wait in a message box; by then the listeners already know the new
    // project and its selection.
    ShowWarnings(QFileInfo(path).fileName());
    return true;
}

// Tells how the opening went: one line in the status bar when nothing is missing, otherwise a
// count there and a box naming each component left out.
void FileActions::ShowWarnings(const QString& opened) {
    const auto& warnings = session_.Warnings();
    if (warnings.empty()) {
        ShowStatus(QStringLiteral("Opened %1").arg(opened));
        return;
    }
    // As VB opens such a project: without the component, after saying so.
    QStringList lines;
    for (const formfile::Error& warning : warnings) {
        // The file is the file system's name; the message quotes the project's bytes.
        QString where = QFileInfo(QString::fromStdString(warning.File())).fileName();
        if (warning.LineNumber() > 0)
            where += QStringLiteral(", line %1").arg(warning.LineNumber());
        lines << QStringLiteral("%1: %2").arg(where,
                                              FromBytes(warning.Message(), session_.CodePage()));
    }
    ShowStatus(QStringLiteral("Opened %1; %2 missing component%3 left out")
                   .arg(opened)
                   .arg(warnings.size())
                   .arg(warnings.size() == 1 ? "" : "s"));
    // Both texts go into one arg call, which fills the markers in a single pass, so a percent sign
    // and digit within a file name are not taken for a marker.
    ShowStudioBox(boxes_,
                  QStringLiteral("%1 opened without what it names but cannot find:\n\n%2")
                      .arg(opened, lines.join('\n')),
                  platform::vbOKOnly | platform::vbExclamation);
}

bool FileActions::SetCodePage(formfile::CodePage codePage) {
    if (!session_.IsOpen()) return false;
    // Path and selected name are copied out, since opening the project again replaces the entries
    // that entry points into.
    const QString path = QString::fromStdString(session_.Path().string());
    const host::Session::Entry* entry = session_.Selected();
    const QString selected = entry ? FromBytes(entry->name, session_.CodePage()) : QString();
    // Choosing the page already in use skips the reopening, and with it the question about unsaved
    // edits, and goes on to store the choice.
    if (codePage != session_.CodePage() && !OpenFile(path, codePage)) {
        // The click has already ticked the new page; this puts the tick back on the one the
        // session uses.
        SyncCodePageMenu();
        return false;
    }
    // Stored even when it is Windows-1252, unlike in OpenFile, because here the user has chosen
    // it.
    settings_.setValue(CodePageKey(path), static_cast<int>(codePage));
    settings_.sync();
    // The component selected before, by the name it read as.
    if (auto again = selected.isEmpty() ? std::nullopt : EntryNamed(session_, selected)) {
        // OpenFile has selected the first form by now. If the old name is not found under the new
        // page, that selection stands.
        session_.Select(*again);
        emit Changed();
    }
    ShowStatus(QStringLiteral("Code page %1 %2")
                   .arg(static_cast<int>(codePage))
                   .arg(CodePageName(codePage)));
    return true;
}

// Reads the project from disk again without asking about edits, so a caller has to settle that
// first; Save does so with its Reload button. False means the reading failed and the session is
// closed.
bool FileActions::Reload() {
    const host::Session::Entry* entry = session_.Selected();
    // Copied because reloading replaces the entries. The raw bytes are enough to find it again, as
    // the code page does not change here.
    const std::string selected = entry ? entry->name : std::string();
    try {
        session_.Reload();
    } catch (const std::exception& error) {
        ShowError(boxes_, QString::fromLocal8Bit(error.what()));
        // Closed and announced with the same signals as a success, so that listeners let go of the
        // old forms.
        session_.Close();
        // The undo steps belong to forms that are no longer open.
        emit Reopened();
        emit EntriesChanged();
        emit Changed();
        return false;
    }
    emit Reopened();
    emit EntriesChanged();
    const auto& entries = session_.Entries();
    // A component that is gone from the reloaded project matches nothing, and the selection stays
    // as Reload left it.
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (entries[i].name == selected) session_.Select(i);
    ShowStatus(QStringLiteral("Reloaded %1")
                   .arg(QString::fromStdString(session_.Path().filename().string())));
    emit Changed();
    return true;
}

bool FileActions::Save() {
    if (!session_.IsOpen()) return false;
    // Checked before anything is written, so that a file changed by another program is not
    // overwritten without the user's say. The result holds indexes into Forms().
    const auto conflicts = session_.Conflicts();
    if (!conflicts.empty()) {
        QStringList files;
        for (std::size_t form : conflicts)
            files << QString::fromStdString(session_.Forms()[form].file.filename().string());
        const auto answer = boxes_.Ask(
            QStringLiteral("%1 changed on disk since it was read.\n\nReload it and lose your "
                           "edits, save your edits to another file, or cancel?")
                .arg(files.join(QStringLiteral(", "))),
            QMessageBox::Warning,
            {{QMessageBox::Save, QStringLiteral("Save &As...")},
             {QMessageBox::Discard, QStringLiteral("&Reload")},
             {QMessageBox::Cancel, QStringLiteral("Cancel")}});
        if (answer == QMessageBox::Discard) {
            Reload();
            // False although the reload may have worked, because no edits were saved.
            // ConfirmDiscard then stops the opening that asked for the save.
            return false;
        }
        if (answer != QMessageBox::Save) return false;
        // The edits of the first form in conflict go to a new file; then the rest is saved.
        for (std::size_t i = 0; i < session_.Entries().size(); ++i)
            if (session_.Entries()[i].form == conflicts.front()) session_.Select(i);
        // SaveAs works on the selected entry, which is why the form in conflict was selected just
        // before.
        if (!SaveAs()) return false;
        // Goes on to the other files only when no conflict is left. If two forms were in conflict,
        // the first now has its new file and the result is false, with the second still to be
        // settled.
        return session_.Conflicts().empty() ? Save() : false;
    }
    try {
        auto written = session_.Save();
        QStringList names;
        for (const auto& file : written) names << QString::fromStdString(file.filename().string());
        // Having nothing to write counts as success: Saved is sent and true returned, so
        // ConfirmDiscard lets the next project open.
        ShowStatus(written.empty() ? QStringLiteral("Nothing to save")
                                   : QStringLiteral("Saved %1").arg(names.join(", ")));
    } catch (const std::exception& error) {
        ShowError(boxes_, QStringLiteral("The project was not saved.\n\n%1")
                              .arg(QString::fromLocal8Bit(error.what())));
        return false;
    }
    emit Saved();
    return true;
}

// Writes the selected form to a file the user picks. False covers a selection without a form, a
// cancelled choice and a failed write.
bool FileActions::SaveAs() {
    const host::Session::Entry* entry = session_.Selected();
    if (!entry || !entry->form) return false;
    // Taken by value, as the index is still needed after the dialog.
    const std::size_t form = *entry->form;
    const auto& file = session_.Forms()[form].file;
    const QString suggested = QString::fromStdString(file.string());
    // saveAsChooser_, when set, takes the place of the dialog: it receives the suggested path, and
    // an empty answer means cancel there too.
    const QString path =
        saveAsChooser_
            ? saveAsChooser_(suggested)
            : QFileDialog::getSaveFileName(
                  &window_,
                  QStringLiteral("Save %1 As").arg(FromBytes(entry->name, session_.CodePage())),
                  suggested,
                  QStringLiteral("Forms (*%1);;All files (*)")
                      .arg(QString::fromStdString(file.extension().string())));
    if (path.isEmpty()) return false;
    try {
        session_.SaveAs(form, std::filesystem::path(path.toStdString()));
    } catch (const std::exception& error) {
        ShowError(boxes_, QStringLiteral("The form was not saved.\n\n%1")
                              .arg(QString::fromLocal8Bit(error.what())));
        return false;
    }
    ShowStatus(QStringLiteral("Saved %1").arg(QFileInfo(path).fileName()));
    // The entry may now stand for another file, so listeners refresh the list before the details.
    // Saved is not sent, since other forms can still have edits.
    emit EntriesChanged();
    emit Changed();
    return true;
}

// True means the caller may replace the open project. No open project or no changes gives true
// without a question.
bool FileActions::ConfirmDiscard() {
    if (!session_.IsOpen() || !session_.HasChanges()) return true;
    QStringList files;
    for (const auto& file : session_.ChangedFiles())
        files << QString::fromStdString(file.filename().string());
    const int answer = ShowStudioBox(
        boxes_, QStringLiteral("Save changes to the following files?\n\n%1").arg(files.join('\n')),
        platform::vbYesNoCancel | platform::vbExclamation);
    // Yes counts only if the save succeeds; a failed or cancelled one keeps the project open. No
    // goes ahead without saving, and Cancel returns false.
    if (answer == platform::vbYes) return Save();
    return answer == platform::vbNo;
}

QStringList FileActions::RecentFiles() const {
    return settings_.value(kRecentKey).toStringList();
}

void FileActions::AddRecent(const QString& path) {
    QStringList files = RecentFiles();
    // Removed before it is put in front, so opening a known file moves it up and does not list it
    // twice: A, B, C becomes C, A, B. The match is by exact text, which is why OpenFile passes
    // absolute paths.
    files.removeAll(path);
    files.prepend(path);
    while (files.size() > kMaxRecent) files.removeLast();
    settings_.setValue(kRecentKey, files);
    // Writes the list out now, without waiting for QSettings to do it later from the event loop.
    settings_.sync();
    FillRecentMenu();
}

void FileActions::FillRecentMenu() {
    // Rebuilt from the settings each time; clear also deletes the old actions, which belong to
    // this menu.
    recent_->clear();
    const QStringList files = RecentFiles();
    for (int i = 0; i < files.size(); ++i) {
        const QString path = files[i];
        // Numbering starts at 1, so the latest file has access key 1. The handler holds its own
        // copy of the path and does not depend on the list.
        recent_->addAction(QStringLiteral("&%1 %2").arg(i + 1).arg(path), this,
                           [this, path] { OpenFile(path); });
    }
    recent_->setEnabled(!files.isEmpty());
}

// Sets the ticks from the session's page rather than from the last click. setChecked does not send
// triggered, so nothing is opened again.
void FileActions::SyncCodePageMenu() {
    const int current = static_cast<int>(session_.CodePage());
    for (QAction* action : codePages_->actions())
        action->setChecked(action->data().toInt() == current);
    codePages_->setEnabled(session_.IsOpen());
}

void FileActions::UpdateActions() {
    save_->setEnabled(session_.IsOpen());
    // The selection is asked for only while a project is open, and Save As needs an entry with a
    // form, the same condition SaveAs checks itself. Save stays enabled without changes and then
    // reports that there is nothing to save.
    const host::Session::Entry* entry = session_.IsOpen() ? session_.Selected() : nullptr;
    saveAs_->setEnabled(entry && entry->form);
}

void FileActions::ShowStatus(const QString& text) {
    window_.statusBar()->showMessage(text);
}

}  // namespace studio
