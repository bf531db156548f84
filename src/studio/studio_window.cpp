/*
 * Ties the session, the docks, the wizard menus, the file actions and the undo stack together into
 * one main window. Signals and handlers from those helpers arrive here, change the session or the
 * host, and end in SyncFromHost, which reads the host's state back into the widgets. Changes to
 * forms run inside Edit, which snapshots the forms before and after and pushes an undo command
 * when something differs. The selection is kept as a form name, control name and array index and
 * is looked up again when needed. Construction and destruction follow a fixed order, because the
 * helpers hold references to the session and the environment.
 */
#include "studio/studio_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QMenuBar>
#include <QScrollArea>
#include <QSettings>
#include <QStatusBar>
#include <QUndoCommand>
#include <QUndoStack>
#include <utility>

#include "formfile/project_file.h"
#include "formfile/text.h"
#include "host/model/page_changes.h"
#include "studio/addin_manager.h"
#include "studio/design_surface.h"
#include "studio/document_view.h"
#include "studio/project_explorer.h"
#include "studio/properties_window.h"
#include "studio/text.h"
#include "studio/window_common.h"

namespace studio {

// ---------------------------------------------------------------------------------------
// Undo of an edit: a press or a property write

struct StudioWindow::EditStep {
    // Position in the session's Forms(), so a step stays valid only while that list keeps its
    // order; reopening a file clears the undo stack for this reason.
    std::size_t form;
    // The after snapshot is empty until Edit has run the change, and steps whose two snapshots are
    // equal are dropped before a command is made.
    host::Session::FormSnapshot before, after;
};

// One entry on the undo stack, covering each form that the edit changed. Undo and redo put whole
// form snapshots back instead of replaying the press or the property write, so no add-in button is
// clicked a second time.
class StudioWindow::EditCommand : public QUndoCommand {
  public:
    EditCommand(StudioWindow& window, std::vector<EditStep> steps, const QString& text,
                std::vector<LabelText> labelsBefore, std::vector<LabelText> labelsAfter)
        : QUndoCommand(text),
          window_(window),
          steps_(std::move(steps)),
          labelsBefore_(std::move(labelsBefore)),
          labelsAfter_(std::move(labelsAfter)) {}
    // The labels are put back after Restore, since Restore ends in a full SyncFromHost and the
    // captions are to be the last thing set.
    void undo() override {
        window_.Restore(Take(&EditStep::before));
        // The navigator's label says what it said before the press; the add-in sets it only
        // when a button is pressed.
        ShowLabels(labelsBefore_);
    }
    // QUndoStack::push calls redo() at once, when the forms already hold the edited state. The
    // first call therefore just clears first_, and later calls restore the after snapshots.
    void redo() override {
        // The edit itself was the first redo.
        if (std::exchange(first_, false)) return;
        window_.Restore(Take(&EditStep::after));
        ShowLabels(labelsAfter_);
    }

  private:
    // The member pointer chooses which side of each step is copied, so undo passes before and redo
    // passes after through the same code.
    std::vector<std::pair<std::size_t, host::Session::FormSnapshot>> Take(
        host::Session::FormSnapshot EditStep::*which) const {
        std::vector<std::pair<std::size_t, host::Session::FormSnapshot>> forms;
        for (const auto& step : steps_) forms.emplace_back(step.form, step.*which);
        return forms;
    }
    // A plain reference, so no command may outlive the window; the window's destructor empties the
    // undo stack first.
    StudioWindow& window_;
    std::vector<EditStep> steps_;
    std::vector<LabelText> labelsBefore_, labelsAfter_;
    bool first_ = true;
};

// ---------------------------------------------------------------------------------------

StudioWindow::StudioWindow(StudioOptions options) : options_(std::move(options)) {
    setObjectName(QStringLiteral("studioWindow"));
    // The message box gets its parent before the host services are built, because they are given a
    // pointer to it.
    messageBox_.SetParent(this);
    services_ = std::make_unique<host::HostServices>(options_.registryPath, &messageBox_);
    // The real clipboard, in place of the host's own.
    savedClipboard_ = platform::Os().clipboard;
    // This pointer belongs to the whole process and now refers to a member of this window. The
    // destructor has to put the saved one back before clipboard_ is destroyed.
    platform::Os().clipboard = &clipboard_;
    host::Ide::Options ideOptions;
    if (options_.moduleDirectory) ideOptions.moduleDirectory = *options_.moduleDirectory;
    ide_ = std::make_unique<host::Ide>(ideOptions);
    session_ = std::make_unique<host::Session>(*ide_);
    // Given a settings file, the studio reads and writes that INI file and leaves the user's own
    // settings alone.
    settings_ =
        options_.settingsFile
            ? std::make_unique<QSettings>(*options_.settingsFile, QSettings::IniFormat)
            : std::make_unique<QSettings>(QStringLiteral("Quire"), QStringLiteral("Quire Studio"));

    undo_ = new QUndoStack(this);
    // Created without a parent; setWidget below hands it to the scroll area, which then owns it.
    surface_ = new DesignSurface;
    surface_->setObjectName(QStringLiteral("designSurface"));
    // The form scrolls in the space the docks leave; they never cover it.
    surfaceArea_ = new QScrollArea(this);
    surfaceArea_->setObjectName(QStringLiteral("designArea"));
    surfaceArea_->setWidget(surface_);
    surfaceArea_->setWidgetResizable(true);
    surfaceArea_->setBackgroundRole(QPalette::Dark);
    setCentralWidget(surfaceArea_);

    // The order matters: the task menu takes references to the docks and the surface, so both must
    // exist before it, and all three helpers use the session made above.
    docks_ = new ToolDocks(*this, *ide_, *session_);
    tasks_ = new WizardTaskMenu(*this, *session_, *docks_, *surface_);
    files_ = new FileActions(*this, *session_, messageBox_, *settings_);

    connect(surface_, &DesignSurface::ControlClicked, this,
            [this](const host::ControlNode* control) {
                // A click into a wizard makes it the navigator's.
                tasks_->ClickedInto(control);
                SelectControl(control);
            });
    connect(surface_, &DesignSurface::WizardMenuRequested, tasks_, &WizardTaskMenu::ShowWizardMenu);
    connect(docks_->Explorer(), &ProjectExplorer::EntrySelected, this,
            &StudioWindow::OnEntrySelected);
    connect(docks_->Explorer(), &ProjectExplorer::EntryActivated, this,
            &StudioWindow::OnEntryActivated);
    docks_->Properties()->SetChooseHandler(
        [this](const host::ControlNode* control) { SelectControl(control); });
    docks_->Properties()->SetEditHandler(
        [this](const std::string& property, const std::optional<platform::Variant>& value,
               const QString& typed) { EditProperty(property, value, typed); });
    docks_->SetPressHandler([this](DocumentView& view, const std::string& name,
                                   std::int32_t index) { Press(view, name, index); });
    connect(docks_, &ToolDocks::Clicked, this, &StudioWindow::OnCommandClicked);
    connect(docks_, &ToolDocks::DocumentRefreshed, tasks_, &WizardTaskMenu::SyncPagesMenu);
    connect(tasks_, &WizardTaskMenu::Changed, this, &StudioWindow::SyncFromHost);
    // Undo steps address forms by position and hold snapshots of the forms that were open before,
    // so none of them may be applied after a reopen. The selection names a control of the old
    // forms and goes too.
    connect(files_, &FileActions::Reopened, this, [this] {
        undo_->clear();
        selection_.reset();
    });
    connect(files_, &FileActions::EntriesChanged, this,
            [this] { docks_->Explorer()->Show(*session_); });
    connect(files_, &FileActions::Changed, this, &StudioWindow::SyncFromHost);
    // Saving changes no form, so refreshing the title and the actions is enough and the full sync
    // is left out.
    connect(files_, &FileActions::Saved, this, &StudioWindow::UpdateActions);

    // Must come before the first SyncFromHost: ToolDocks keeps the View menu it is given here and
    // inserts entries into it during each sync.
    BuildMenus();
    docks_->AddPagesPanel();
    // indexChanged follows a push, an undo and a redo alike, so the modified mark in the title is
    // refreshed after each of them.
    connect(undo_, &QUndoStack::indexChanged, this, [this] { UpdateActions(); });
    statusBar()->showMessage(QStringLiteral("Ready"));
    resize(1000, 640);
    SyncFromHost();
}

StudioWindow::~StudioWindow() {
    // The undo steps hold form snapshots only; they go before the session they refer to.
    disconnect(undo_, nullptr, this, nullptr);
    // clear() can emit indexChanged, which would run UpdateActions in a window that is being taken
    // down; that is why the connection is cut first.
    undo_->clear();
    // The add-ins go first, while the window they show in is whole.
    if (!shutDown_) ide_->Shutdown();
    // Then the docks of their windows, and the code view's tie to the session.
    delete std::exchange(docks_, nullptr);
    // The session was built on the environment and so goes before it. The services were made
    // before both and go last.
    session_.reset();
    ide_.reset();
    // Put back after the environment is gone, so that the studio's clipboard stays in place during
    // the add-ins' shutdown.
    platform::Os().clipboard = savedClipboard_;
    services_.reset();
}

// Runs once from the constructor, after the helpers exist, since the file, dock and task helpers
// add their own entries to these menus. The object names let code find an action without relying
// on its caption.
void StudioWindow::BuildMenus() {
    auto* file = menuBar()->addMenu(QStringLiteral("&File"));
    file->setObjectName(QStringLiteral("fileMenu"));
    files_->AddFileEntries(*file);
    file->addSeparator();
    file->addAction(QStringLiteral("E&xit"), this, &QWidget::close)
        ->setShortcut(QKeySequence::Quit);

    auto* edit = menuBar()->addMenu(QStringLiteral("&Edit"));
    edit->setObjectName(QStringLiteral("editMenu"));
    // The stack keeps this action's enabled state and text up to date. After a property edit it
    // reads like "Undo Set Text1.Left", the prefix followed by the command's text.
    auto* undo = undo_->createUndoAction(this, QStringLiteral("&Undo"));
    undo->setShortcut(QKeySequence::Undo);
    undo->setObjectName(QStringLiteral("undoAction"));
    auto* redo = undo_->createRedoAction(this, QStringLiteral("&Redo"));
    // Ctrl+Y is given explicitly because the platform's standard redo key may be a different one.
    redo->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence::Redo});
    redo->setObjectName(QStringLiteral("redoAction"));
    edit->addAction(undo);
    edit->addAction(redo);

    auto* view = menuBar()->addMenu(QStringLiteral("&View"));
    view->setObjectName(QStringLiteral("viewMenu"));
    docks_->AddViewEntries(*view);
    tasks_->AddViewMenus(*view);
    view->addSeparator();
    // A factor of 0 stands for actual size; other factors multiply the present zoom. The steps
    // 1.25 and 0.8 are inverses, so zooming in and then out goes from 100% to 125% and back to
    // 100%. The message reads the zoom back from the surface, so it shows the value the surface
    // really took.
    auto zoomBy = [this](double factor) {
        surface_->SetZoom(factor == 0 ? 1.0 : surface_->Zoom() * factor);
        statusBar()->showMessage(QStringLiteral("Zoom %1%").arg(qRound(surface_->Zoom() * 100)));
    };
    auto* zoomIn = view->addAction(QStringLiteral("Zoom &In"), this, [zoomBy] { zoomBy(1.25); });
    zoomIn->setShortcut(QKeySequence::ZoomIn);
    zoomIn->setObjectName(QStringLiteral("zoomInAction"));
    auto* zoomOut = view->addAction(QStringLiteral("Zoom &Out"), this, [zoomBy] { zoomBy(0.8); });
    zoomOut->setShortcut(QKeySequence::ZoomOut);
    zoomOut->setObjectName(QStringLiteral("zoomOutAction"));
    auto* actual = view->addAction(QStringLiteral("&Actual Size"), this, [zoomBy] { zoomBy(0); });
    actual->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_0));
    actual->setObjectName(QStringLiteral("zoomActualAction"));
    view->addSeparator();
    files_->AddCodePageMenu(*view);

    auto* addIns = menuBar()->addMenu(QStringLiteral("&Add-Ins"));
    addIns->setObjectName(QStringLiteral("addInsMenu"));
    addIns->addAction(QStringLiteral("&Add-In Manager..."), this, &StudioWindow::ShowAddInManager)
        ->setObjectName(QStringLiteral("addInManagerAction"));
}

// The sync after start-up is what gives docks and toolbars to the windows and buttons that the
// add-ins have just created.
void StudioWindow::StartAddIns() {
    ide_->Startup();
    SyncFromHost();
}

bool StudioWindow::OpenFile(const QString& path) {
    return files_->OpenFile(path);
}

// Brings the widgets in line with the host. The docks come first, so that views of new tool
// windows exist before the steps after them, and the panels follow the surface, which may have
// reset the selection. ShowFailures runs last so that its message is not overwritten by an earlier
// step. It is called after nearly each action, so its parts must cope with nothing having changed.
void StudioWindow::SyncFromHost() {
    docks_->SyncFromHost();
    tasks_->SyncPagesMenu();
    files_->SyncCodePageMenu();
    SyncSurface();
    tasks_->SyncNavigatorWizard();
    docks_->SyncPanels();
    UpdateActions();
    ShowFailures();
}

// ToolDocks has already clicked the button in the host when this arrives. Two captions also start
// a studio command; any other caption, an add-in's button for instance, just needs the sync, as
// the click may have changed anything.
void StudioWindow::OnCommandClicked(const QString& caption) {
    // The environment's own buttons that the studio has a command for.
    if (caption == QStringLiteral("Open Project"))
        files_->OpenAction()->trigger();
    else if (caption == QStringLiteral("Save Project"))
        files_->Save();
    SyncFromHost();
}

void StudioWindow::UpdateActions() {
    files_->UpdateActions();
    const bool changed = session_->IsOpen() && session_->HasChanges();
    // Qt shows the modified mark where the title has the [*] placeholder, so this flag and the
    // title below work as a pair.
    setWindowModified(changed);
    QString title = QStringLiteral("Quire Studio");
    // With Demo.vbp open the title is "Demo.vbp - Quire Studio[*]", and Qt replaces [*] by its
    // mark or by nothing. Both arguments go into one arg() call, so a file name containing %2 is
    // not expanded again.
    if (session_->IsOpen())
        title = QStringLiteral("%1 - %2[*]")
                    .arg(QString::fromStdString(session_->Path().filename().string()), title);
    setWindowTitle(title);
    surface_->update();
}

// Goes through the same handlers as the project explorer, so a selection made by name has the same
// effects as a click. An unknown name returns false and leaves the selection alone.
bool StudioWindow::SelectComponent(const QString& name, bool activate) {
    const auto entry = EntryNamed(*session_, name);
    if (!entry) return false;
    OnEntrySelected(static_cast<int>(*entry));
    if (activate) OnEntryActivated(static_cast<int>(*entry));
    return true;
}

// Shows the selected entry on the surface, in the properties window and in the explorer. It reads
// the session and does not change it, but it does reset selection_ to the form itself when the
// control selected before cannot be found.
void StudioWindow::SyncSurface() {
    const host::Session::Entry* entry = session_->Selected();
    surface_->SetCodePage(session_->CodePage());
    // With no entry, or one without a form, the surface and the properties are emptied. The
    // explorer still marks a formless entry such as a module, and gets -1 when nothing is
    // selected.
    if (!entry || !entry->form) {
        surface_->SetDocument(nullptr);
        surface_->SetDesigner(nullptr);
        docks_->Properties()->Show(nullptr, nullptr, session_->CodePage());
        docks_->Explorer()->SetCurrentEntry(entry ? static_cast<int>(IndexOf(*session_, *entry))
                                                  : -1);
        return;
    }
    const auto& form = session_->Forms()[*entry->form];
    // The form's own lines as the next save writes them.
    std::optional<QSize> client;
    auto width = form.document->FormLine("ClientWidth");
    auto height = form.document->FormLine("ClientHeight");
    if (width && height) {
        // atoi gives 0 for text that is no number, so a malformed or non-positive size leaves
        // client unset rather than passing on an unusable one.
        const int w = std::atoi(width->c_str()), h = std::atoi(height->c_str());
        if (w > 0 && h > 0) client = QSize(w, h);
    }
    QString caption = FromBytes(entry->name, session_->CodePage());
    // A quoted value such as "Orders" is unquoted to Orders, and other text is shown as it stands.
    // The length test keeps a lone quote mark away from Unquote. Without a Caption line the
    // entry's name serves as the caption.
    if (auto text = form.document->FormLine("Caption"))
        caption =
            FromBytes(text->size() >= 2 && text->front() == '"' ? formfile::Unquote(*text) : *text,
                      session_->CodePage());
    surface_->SetDocument(form.document);
    surface_->SetDesigner(form.document->GetDesigner(), client, caption);
    const host::ControlNode* control = SelectedControl();
    // An empty control name means the form itself. This also replaces a selection left over from
    // another form or from a control that has since been removed.
    if (!control) selection_ = Selection{entry->name, {}, {}};
    surface_->SetSelected(control);
    docks_->Properties()->Show(form.document, control, session_->CodePage());
    docks_->Explorer()->SetCurrentEntry(static_cast<int>(IndexOf(*session_, *entry)));
}

// Shows the latest failure alone, since the status bar has room for one, and then clears the list
// so that the next sync does not report it again.
void StudioWindow::ShowFailures() {
    const auto& failures = ide_->EventFailures();
    if (failures.empty()) return;
    const auto& last = failures.back();
    statusBar()->showMessage(QStringLiteral("%1 failed: Error %2: %3")
                                 .arg(FromBytes(last.event))
                                 .arg(last.number)
                                 .arg(FromBytes(last.description)));
    ide_->ClearEventFailures();
}

// Runs change and records it as one undo step. All forms are snapshotted, because a button in a
// tool window may alter forms other than the selected one. The caller's text is read after
// change() has returned, which lets Press extend it while the change runs. A form added by the
// change has no step, as the list is made beforehand.
void StudioWindow::Edit(const QString& text, const std::function<void()>& change) {
    std::vector<EditStep> steps;
    for (std::size_t form = 0; form < session_->Forms().size(); ++form)
        steps.push_back({form, session_->TakeSnapshot(form), {}});
    // Taken before the change, since the press may write new captions into the add-in's labels.
    auto labels = Labels();
    change();
    // One pass takes the after snapshot and drops the forms that came out equal. If three forms
    // were open and the press altered the second, a single step with form 1 remains.
    std::erase_if(steps, [this](EditStep& step) {
        step.after = session_->TakeSnapshot(step.form);
        return step.after == step.before;
    });
    // If no form changed, nothing is pushed, even when a label did change. The stack owns the
    // command, and Labels() is read here, after the change.
    if (!steps.empty())
        undo_->push(new EditCommand(*this, std::move(steps), text, std::move(labels), Labels()));
}

// Collects the captions of the label controls in each tool window view. They are not part of the
// form snapshots, so undo has to carry them separately.
std::vector<StudioWindow::LabelText> StudioWindow::Labels() const {
    std::vector<LabelText> labels;
    for (DocumentView* view : docks_->Views())
        for (const auto& control : view->Document()->Controls())
            if (control.kind == platform::ControlKind::Label)
                labels.push_back({view, control.name, control.index,
                                  view->Caption(control.name, control.index)});
    return labels;
}

// A label whose view is null is skipped, so undo still works on the forms when the tool window it
// came from has no view.
void StudioWindow::ShowLabels(const std::vector<LabelText>& labels) {
    for (const auto& label : labels)
        if (label.view) label.view->ShowCaption(label.name, label.index, label.text);
}

// Clicks a control of a tool window as one undoable step. The undo entry is named after the
// control's tool tip if it has one, otherwise "Press" and its name. Controls are matched by name
// and index together, because the members of a control array share a name.
void StudioWindow::Press(DocumentView& view, const std::string& name, std::int32_t index) {
    QString text = QStringLiteral("Press %1").arg(FromBytes(name));
    for (const auto& control : view.Document()->Controls())
        if (control.name == name && control.index == index && !control.toolTip.empty())
            text = FromBytes(control.toolTip);
    // What the press did to the pages goes into the status bar, and a renumbering into the
    // undo entry too (Edit names the entry with text once the change is made): code that names
    // fpgPage(5) must learn of it.
    const auto pages = PageCensuses();
    // The lambda takes text by reference, so what it appends is in place when Edit names the
    // command. With "Move up" as the tool tip, the entry reads "Move up (renumbered ...)".
    Edit(text, [&] {
        bool failed = false;
        try {
            view.Document()->Click(name, index);
        } catch (const std::exception& error) {
            // The error is caught inside the change, so Edit still compares the forms, and
            // whatever the click altered before it failed can be undone.
            failed = true;
            statusBar()->showMessage(DescribeError(error));
        }
        QString renumbered;
        // Worked out after a failure as well, because a renumbering must still reach the undo
        // text; the status bar then keeps the error instead of the page changes.
        const QString changed = PageChangesSince(pages, &renumbered);
        if (!renumbered.isEmpty()) text += QStringLiteral(" (%1)").arg(renumbered);
        if (!changed.isEmpty() && !failed) statusBar()->showMessage(changed);
    });
    SyncFromHost();
}

// One census per form in the order of Forms(), which is what lets PageChangesSince pair the old
// and new ones by position.
std::vector<host::PageCensus> StudioWindow::PageCensuses() const {
    std::vector<host::PageCensus> pages;
    for (const auto& form : session_->Forms())
        pages.push_back(host::PageCensus::Of(*form.document->GetDesigner()));
    return pages;
}

// Compares the earlier censuses with the forms as they are now and joins the lines with "; ", so
// that "a" and "b" give "a; b". If the number of forms changed, the comparison stops at the
// shorter list.
QString StudioWindow::PageChangesSince(const std::vector<host::PageCensus>& before,
                                       QString* renumbered) const {
    const auto decode = [this](std::string_view bytes) {
        return host::files::DecodeText(bytes, session_->CodePage());
    };
    const auto& forms = session_->Forms();
    QString changed;
    for (std::size_t form = 0; form < before.size() && form < forms.size(); ++form)
        for (const auto& changes : host::ChangesBetween(
                 before[form], host::PageCensus::Of(*forms[form].document->GetDesigner())))
            for (const auto& line : host::ChangeLines(changes, decode)) {
                const QString shown = QString::fromStdString(line);
                changed += (changed.isEmpty() ? "" : "; ") + shown;
                // This relies on the wording that ChangeLines produces. If its lines stop starting
                // with "renumbered ", the renumbering silently drops out of the undo entry while
                // still showing in the status bar.
                if (renumbered && shown.startsWith(QStringLiteral("renumbered ")))
                    *renumbered += (renumbered->isEmpty() ? "" : "; ") + shown;
            }
    return changed;
}

// Looks the selection up afresh on each call, since a node pointer kept from earlier could be
// stale after a restore. The result is null for the form itself, for a selection made on another
// form, and for a control that no longer exists.
const host::ControlNode* StudioWindow::SelectedControl() const {
    const host::Session::Entry* entry = session_->Selected();
    if (!entry || !entry->form || !selection_ || selection_->form != entry->name ||
        selection_->control.empty())
        return nullptr;
    const host::ControlNode* found = nullptr;
    session_->Forms()[*entry->form].document->GetDesigner()->ForEachControl(
        [&](const host::ControlNode& node, int) {
            // The walk covers each control, so the test on found keeps the first match.
            if (!found && node.ControlName() == selection_->control &&
                node.ArrayIndex() == selection_->index)
                found = &node;
        });
    return found;
}

// A null control selects the form. The surface, the properties window's list and the synced views
// all meet in selection_, so a click in either place has the same effect.
void StudioWindow::SelectControl(const host::ControlNode* control) {
    const host::Session::Entry* entry = session_->Selected();
    if (!entry || !entry->form) return;
    Selection selection{entry->name, {}, {}};
    if (control) {
        selection.control = control->ControlName();
        selection.index = control->ArrayIndex();
    }
    selection_ = selection;
    SyncSurface();
    // A control chosen in the list comes into view.
    for (const auto& item : surface_->Items())
        if (item.node == control) {
            // ensureVisible expects a point in the scrolled widget's own coordinates, so the
            // item's centre is mapped from the form's coordinates first.
            const QPoint centre = surface_->WidgetPoint(item.rect.center());
            surfaceArea_->ensureVisible(centre.x(), centre.y(), item.rect.width() / 2 + 20,
                                        item.rect.height() / 2 + 20);
        }
}

// Handles an edit made in the properties window. An empty value means that the typed text could
// not be turned into one, and typed is then used for the message. With no control selected, the
// property is a line of the form itself, which EditFormLine writes.
void StudioWindow::EditProperty(const std::string& property,
                                const std::optional<platform::Variant>& value,
                                const QString& typed) {
    const host::ControlNode* control = SelectedControl();
    if (!control) {
        if (docks_->Properties()->IsFormLine(property)) EditFormLine(property, value, typed);
        return;
    }
    const QString who = FromBytes(control->ControlName(), session_->CodePage());
    const QString what = FromBytes(property, session_->CodePage());
    if (!value) {
        ShowError(messageBox_, QStringLiteral("'%1' is no value for %2.%3.").arg(typed, who, what));
        // Nothing was written, so syncing again makes the views show the stored values.
        SyncSurface();
        return;
    }
    // The write goes through the add-in's own interfaces, so every rule of the designer holds.
    auto node = std::const_pointer_cast<host::ControlNode>(
        std::dynamic_pointer_cast<const host::ControlNode>(control->shared_from_this()));
    // node is a shared pointer, so it can still be asked whether it was removed after the write
    // has run.
    Edit(QStringLiteral("Set %1.%2").arg(who, what), [&] {
        try {
            node->GetProperties()->Item(property)->SetValue(*value);
        } catch (const platform::VbError& error) {
            // A refused write that left the forms as they were adds no undo step, as Edit finds
            // equal snapshots.
            ShowError(messageBox_, DescribeError(error));
        }
    });
    // A new name or index is still the control selected.
    if (selection_ && !node->IsRemoved()) {
        // If Text1 is renamed to Text2, a selection still saying Text1 would find nothing, and the
        // next SyncSurface would fall back to the form.
        selection_->control = node->ControlName();
        selection_->index = node->ArrayIndex();
    }
    SyncFromHost();
}

// Writes a property of the form itself, straight into its document and not through a control's
// properties. It replaces lines that already exist: the present line's kind decides how the new
// value is formatted, so a property without a line is left alone.
void StudioWindow::EditFormLine(const std::string& property,
                                const std::optional<platform::Variant>& value,
                                const QString& typed) {
    const host::Session::Entry* entry = session_->Selected();
    if (!entry || !entry->form) return;
    host::files::FormDocument& document = *session_->Forms()[*entry->form].document;
    const formfile::Node* line = document.File().Root().FindProperty(property);
    if (!line) return;
    const QString who = FromBytes(entry->name, session_->CodePage());
    const QString what = FromBytes(property, session_->CodePage());
    std::optional<host::files::WrittenValue> written;
    try {
        // A value that cannot be written as this kind raises VbError. It is swallowed here because
        // written then stays empty and the check below reports it, as it does for a missing value.
        if (value) written = host::files::FormatValue(*value, line->ValueType());
    } catch (const platform::VbError&) {
    }
    // A colour stays a colour: &H00BBGGRR&.
    if (written && line->ValueType() == formfile::ValueKind::Hex &&
        formfile::ClassifyValue(written->text) != formfile::ValueKind::Hex)
        written.reset();
    if (!written) {
        ShowError(messageBox_, QStringLiteral("'%1' is no value for %2.%3.").arg(typed, who, what));
        SyncSurface();
        return;
    }
    Edit(QStringLiteral("Set %1.%2").arg(who, what),
         [&] { document.SetFormLine(property, written->text, written->comment); });
    SyncFromHost();
}

// Puts form snapshots back for undo and redo. An exception ends the loop, so the forms after the
// failing one keep their state, but the views are synced either way and show what the session
// really holds.
void StudioWindow::Restore(
    const std::vector<std::pair<std::size_t, host::Session::FormSnapshot>>& forms) {
    try {
        for (const auto& [form, text] : forms) session_->Restore(form, text);
    } catch (const std::exception& error) {
        ShowError(messageBox_, QString::fromLocal8Bit(error.what()));
    }
    // The explorer is filled again, since a restored snapshot may bring back a different form
    // name.
    docks_->Explorer()->Show(*session_);
    SyncFromHost();
}

void StudioWindow::ShowAddInManager() {
    AddInManager manager(*ide_, this);
    if (manager.exec() == QDialog::Accepted) {
        auto errors = manager.Apply();
        // Synced before the errors are shown, so that the window behind the message box already
        // reflects the add-ins that were connected or disconnected.
        SyncFromHost();
        if (!errors.empty()) {
            QStringList lines;
            for (const auto& e : errors) lines << e;
            ShowError(messageBox_, lines.join('\n'));
        }
    }
    SyncFromHost();
}

// Entry is a position in the session's list and must not be negative, as the cast would turn -1
// into a huge index.
void StudioWindow::OnEntrySelected(int entry) {
    session_->Select(static_cast<std::size_t>(entry));
    SyncFromHost();
}

void StudioWindow::OnEntryActivated(int entry) {
    session_->Activate(static_cast<std::size_t>(entry));
    SyncFromHost();
}

// Asks about unsaved edits before anything is shut down, so cancelling leaves the add-ins
// connected and the window fully usable.
void StudioWindow::closeEvent(QCloseEvent* event) {
    if (!files_->ConfirmDiscard()) {
        event->ignore();
        return;
    }
    // The add-ins disconnect while the window is still up, so that what they store (the
    // tool window's visibility) is what the user saw.
    if (!shutDown_) {
        // shutDown_ records this, so neither a second close nor the destructor shuts the
        // environment down again.
        ide_->Shutdown();
        shutDown_ = true;
    }
    event->accept();
}

}  // namespace studio
