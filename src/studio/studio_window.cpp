#include "studio/studio_window.h"

#include <QAbstractButton>
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDockWidget>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QImage>
#include <QLabel>
#include <QMenuBar>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QSettings>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QUndoCommand>
#include <QUndoStack>
#include <algorithm>
#include <map>

#include "formfile/project_file.h"
#include "formfile/text.h"
#include "host/model/page_changes.h"
#include "studio/addin_manager.h"
#include "studio/design_surface.h"
#include "studio/document_view.h"
#include "studio/pages_panel.h"
#include "studio/project_explorer.h"
#include "studio/properties_window.h"
#include "studio/text.h"

namespace studio {

namespace {

constexpr int kMaxRecent = 8;
const char* const kRecentKey = "recentFiles";

QString DescribeError(const std::exception& error) {
    if (auto* vb = dynamic_cast<const platform::VbError*>(&error))
        return QStringLiteral("Error %1: %2").arg(vb->Number()).arg(FromBytes(vb->Description()));
    return QString::fromLocal8Bit(error.what());
}

const char* const kCodePagesKey = "codePages";

// What a code page is for, beside its number in the menu. The pages themselves are the host's.
QString CodePageName(formfile::CodePage codePage) {
    return QString::fromUtf8(host::files::CodePageName(codePage));
}

// The settings key of a project's code page: its absolute path, with the characters
// QSettings takes for groups escaped.
QString CodePageKey(const QString& path) {
    QString key = QFileInfo(path).absoluteFilePath();
    key.replace('%', "%25").replace('/', "%2F").replace('\\', "%5C");
    return QStringLiteral("%1/%2").arg(QLatin1String(kCodePagesKey), key);
}

// The environment's own buttons, and the ones the studio has a command for.
bool IsBuiltIn(const QString& caption) {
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
bool IsImplemented(const QString& caption) {
    return caption == QStringLiteral("Open Project") || caption == QStringLiteral("Save Project") ||
           caption == QStringLiteral("Project Explorer") ||
           caption == QStringLiteral("Properties Window");
}

// Bytes for a message box: the studio's texts in the code page the boxes are decoded in, as
// far as it goes.
std::string BoxBytes(const QString& text, formfile::CodePage codePage) {
    return ToBytesReplacing(text, codePage);
}

// Keys for the navigator commands, by button index; the menu texts are the buttons' own
// tooltips.
QKeySequence ShortcutOf(std::int32_t index) {
    switch (index) {
        case 0:
            return QKeySequence(Qt::CTRL | Qt::Key_Home);
        case 1:
            return QKeySequence(Qt::CTRL | Qt::Key_PageUp);
        case 2:
            return QKeySequence(Qt::CTRL | Qt::Key_PageDown);
        case 3:
            return QKeySequence(Qt::CTRL | Qt::Key_End);
        case 4:
            return QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_PageDown);
        case 5:
            return QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_PageUp);
        case 6:
            return QKeySequence(Qt::CTRL | Qt::Key_Delete);
        case 7:
            return QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Insert);
        case 8:
            return QKeySequence(Qt::CTRL | Qt::Key_Insert);
        default:
            return {};
    }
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
    return it == icons.end() ? QIcon() : style.standardIcon(it->second);
}

}  // namespace

// A tool window of the environment as a dock widget. Closing the dock hides the window, as
// closing a tool window does in the IDE.
class ToolDock : public QDockWidget {
  public:
    ToolDock(platform::Ref<host::IdeWindow> window, QWidget* parent)
        : QDockWidget(FromBytes(window->Caption()), parent), window_(std::move(window)) {
        setObjectName(FromBytes(window_->PositionKey()));
        view_ = new DocumentView(window_->Document(), this);
        setWidget(view_);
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
    bool syncing = false;
    bool shown = false;  // the window was visible at the last sync

  protected:
    void closeEvent(QCloseEvent* event) override {
        if (!syncing && !window_->Closed()) window_->SetVisible(false);
        QDockWidget::closeEvent(event);
    }

  private:
    platform::Ref<host::IdeWindow> window_;
    DocumentView* view_;
};

// ---------------------------------------------------------------------------------------
// Undo of an edit: a press or a property write

struct StudioWindow::EditStep {
    std::size_t form;
    Session::FormSnapshot before, after;
};

class StudioWindow::EditCommand : public QUndoCommand {
  public:
    EditCommand(StudioWindow& window, std::vector<EditStep> steps, const QString& text,
                std::vector<LabelText> labelsBefore, std::vector<LabelText> labelsAfter)
        : QUndoCommand(text),
          window_(window),
          steps_(std::move(steps)),
          labelsBefore_(std::move(labelsBefore)),
          labelsAfter_(std::move(labelsAfter)) {}
    void undo() override {
        window_.Restore(Take(&EditStep::before));
        // The navigator's label says what it said before the press; the add-in sets it only
        // when a button is pressed.
        ShowLabels(labelsBefore_);
    }
    void redo() override {
        // The edit itself was the first redo.
        if (std::exchange(first_, false)) return;
        window_.Restore(Take(&EditStep::after));
        ShowLabels(labelsAfter_);
    }

  private:
    std::vector<std::pair<std::size_t, Session::FormSnapshot>> Take(
        Session::FormSnapshot EditStep::*which) const {
        std::vector<std::pair<std::size_t, Session::FormSnapshot>> forms;
        for (const auto& step : steps_) forms.emplace_back(step.form, step.*which);
        return forms;
    }
    StudioWindow& window_;
    std::vector<EditStep> steps_;
    std::vector<LabelText> labelsBefore_, labelsAfter_;
    bool first_ = true;
};

// ---------------------------------------------------------------------------------------

StudioWindow::StudioWindow(StudioOptions options) : options_(std::move(options)) {
    setObjectName(QStringLiteral("studioWindow"));
    messageBox_.SetParent(this);
    services_ = std::make_unique<host::HostServices>(options_.registryPath, &messageBox_);
    // The real clipboard, in place of the host's own.
    savedClipboard_ = platform::Os().clipboard;
    platform::Os().clipboard = &clipboard_;
    host::Ide::Options ideOptions;
    if (options_.moduleDirectory) ideOptions.moduleDirectory = *options_.moduleDirectory;
    ide_ = std::make_unique<host::Ide>(ideOptions);
    session_ = std::make_unique<Session>(*ide_);
    settings_ =
        options_.settingsFile
            ? std::make_unique<QSettings>(*options_.settingsFile, QSettings::IniFormat)
            : std::make_unique<QSettings>(QStringLiteral("Quire"), QStringLiteral("Quire Studio"));

    undo_ = new QUndoStack(this);
    surface_ = new DesignSurface;
    surface_->setObjectName(QStringLiteral("designSurface"));
    // The form scrolls in the space the docks leave; they never cover it.
    surfaceArea_ = new QScrollArea(this);
    surfaceArea_->setObjectName(QStringLiteral("designArea"));
    surfaceArea_->setWidget(surface_);
    surfaceArea_->setWidgetResizable(true);
    surfaceArea_->setBackgroundRole(QPalette::Dark);
    setCentralWidget(surfaceArea_);
    connect(surface_, &DesignSurface::ControlClicked, this,
            [this](const host::ControlNode* control) {
                // A click into a wizard makes it the navigator's.
                for (const host::ControlNode* at = control; at; at = at->Parent())
                    if (at->IsWizard()) {
                        ChooseWizard(at);
                        break;
                    }
                SelectControl(control);
            });
    connect(surface_, &DesignSurface::WizardMenuRequested, this, &StudioWindow::ShowWizardMenu);

    explorer_ = new ProjectExplorer;
    explorerDock_ = new QDockWidget(QStringLiteral("Project"), this);
    explorerDock_->setObjectName(QStringLiteral("projectDock"));
    explorerDock_->setWidget(explorer_);
    addDockWidget(Qt::LeftDockWidgetArea, explorerDock_);
    connect(explorer_, &ProjectExplorer::EntrySelected, this, &StudioWindow::OnEntrySelected);
    connect(explorer_, &ProjectExplorer::EntryActivated, this, &StudioWindow::OnEntryActivated);

    properties_ = new PropertiesWindow;
    propertiesDock_ = new QDockWidget(QStringLiteral("Properties"), this);
    propertiesDock_->setObjectName(QStringLiteral("propertiesDock"));
    propertiesDock_->setWidget(properties_);
    addDockWidget(Qt::LeftDockWidgetArea, propertiesDock_);
    properties_->SetChooseHandler(
        [this](const host::ControlNode* control) { SelectControl(control); });
    properties_->SetEditHandler(
        [this](const std::string& property, const std::optional<platform::Variant>& value,
               const QString& typed) { EditProperty(property, value, typed); });

    codeView_ = new QPlainTextEdit;
    codeView_->setObjectName(QStringLiteral("codeView"));
    codeView_->setReadOnly(true);
    codeView_->setLineWrapMode(QPlainTextEdit::NoWrap);
    codeView_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    codeDock_ = new QDockWidget(QStringLiteral("Code"), this);
    codeDock_->setObjectName(QStringLiteral("codeDock"));
    codeDock_->setWidget(codeView_);
    addDockWidget(Qt::BottomDockWidgetArea, codeDock_);
    codeDock_->hide();
    connect(codeDock_, &QDockWidget::visibilityChanged, this, [this] { SyncCode(); });

    BuildMenus();
    pages_ = AddPagesPanel(*this);
    connect(undo_, &QUndoStack::indexChanged, this, [this] { UpdateActions(); });
    navigatorNote_ = new QLabel(this);
    navigatorNote_->setObjectName(QStringLiteral("navigatorNote"));
    statusBar()->addPermanentWidget(navigatorNote_);
    statusBar()->showMessage(QStringLiteral("Ready"));
    resize(1000, 640);
    SyncFromHost();
}

StudioWindow::~StudioWindow() {
    // The undo steps hold form snapshots only; they go before the session they refer to.
    disconnect(undo_, nullptr, this, nullptr);
    // The code dock is hidden as the window goes, after the session.
    disconnect(codeDock_, nullptr, this, nullptr);
    undo_->clear();
    // The add-ins go first, while the window they show in is whole.
    if (!shutDown_) ide_->Shutdown();
    for (auto* dock : docks_) delete dock;
    docks_.clear();
    session_.reset();
    ide_.reset();
    platform::Os().clipboard = savedClipboard_;
    services_.reset();
}

void StudioWindow::BuildMenus() {
    auto* file = menuBar()->addMenu(QStringLiteral("&File"));
    file->setObjectName(QStringLiteral("fileMenu"));
    auto* open = file->addAction(QStringLiteral("&Open Project..."), this, [this] {
        const QString path = QFileDialog::getOpenFileName(
            this, QStringLiteral("Open Project"), QString(),
            QStringLiteral("Projects and forms (*.vbp *.frm *.ctl *.dob *.pag);;All files (*)"));
        if (!path.isEmpty()) OpenFile(path);
    });
    open->setShortcut(QKeySequence::Open);
    open->setObjectName(QStringLiteral("openAction"));
    recent_ = file->addMenu(QStringLiteral("Open &Recent"));
    recent_->setObjectName(QStringLiteral("recentMenu"));
    saveAction_ = file->addAction(QStringLiteral("&Save"), this, [this] { Save(); });
    saveAction_->setShortcut(QKeySequence::Save);
    saveAction_->setObjectName(QStringLiteral("saveAction"));
    saveAsAction_ = file->addAction(QStringLiteral("Save &As..."), this, [this] { SaveAs(); });
    saveAsAction_->setShortcut(QKeySequence::SaveAs);
    saveAsAction_->setObjectName(QStringLiteral("saveAsAction"));
    file->addSeparator();
    file->addAction(QStringLiteral("E&xit"), this, &QWidget::close)
        ->setShortcut(QKeySequence::Quit);
    FillRecentMenu();

    auto* edit = menuBar()->addMenu(QStringLiteral("&Edit"));
    edit->setObjectName(QStringLiteral("editMenu"));
    auto* undo = undo_->createUndoAction(this, QStringLiteral("&Undo"));
    undo->setShortcut(QKeySequence::Undo);
    undo->setObjectName(QStringLiteral("undoAction"));
    auto* redo = undo_->createRedoAction(this, QStringLiteral("&Redo"));
    redo->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence::Redo});
    redo->setObjectName(QStringLiteral("redoAction"));
    edit->addAction(undo);
    edit->addAction(redo);

    viewMenu_ = menuBar()->addMenu(QStringLiteral("&View"));
    viewMenu_->setObjectName(QStringLiteral("viewMenu"));
    auto* project = explorerDock_->toggleViewAction();
    project->setText(QStringLiteral("Project E&xplorer"));
    project->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    viewMenu_->addAction(project);
    auto* properties = propertiesDock_->toggleViewAction();
    properties->setText(QStringLiteral("Properties &Window"));
    properties->setShortcut(QKeySequence(Qt::Key_F4));
    viewMenu_->addAction(properties);
    auto* code = codeDock_->toggleViewAction();
    code->setText(QStringLiteral("&Code"));
    code->setShortcut(QKeySequence(Qt::Key_F7));
    code->setObjectName(QStringLiteral("codeAction"));
    viewMenu_->addAction(code);
    // The add-ins' windows, one entry per button they put on a command bar.
    toolWindowsSeparator_ = viewMenu_->addSeparator();
    wizardPages_ = viewMenu_->addMenu(QStringLiteral("&Wizard Pages"));
    wizardPages_->setObjectName(QStringLiteral("wizardPagesMenu"));
    navigatorWizards_ = viewMenu_->addMenu(QStringLiteral("Navigator's Wi&zard"));
    navigatorWizards_->setObjectName(QStringLiteral("navigatorWizardMenu"));
    viewMenu_->addSeparator();
    auto zoomBy = [this](double factor) {
        surface_->SetZoom(factor == 0 ? 1.0 : surface_->Zoom() * factor);
        statusBar()->showMessage(QStringLiteral("Zoom %1%").arg(qRound(surface_->Zoom() * 100)));
    };
    auto* zoomIn =
        viewMenu_->addAction(QStringLiteral("Zoom &In"), this, [zoomBy] { zoomBy(1.25); });
    zoomIn->setShortcut(QKeySequence::ZoomIn);
    zoomIn->setObjectName(QStringLiteral("zoomInAction"));
    auto* zoomOut =
        viewMenu_->addAction(QStringLiteral("Zoom &Out"), this, [zoomBy] { zoomBy(0.8); });
    zoomOut->setShortcut(QKeySequence::ZoomOut);
    zoomOut->setObjectName(QStringLiteral("zoomOutAction"));
    auto* actual =
        viewMenu_->addAction(QStringLiteral("&Actual Size"), this, [zoomBy] { zoomBy(0); });
    actual->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_0));
    actual->setObjectName(QStringLiteral("zoomActualAction"));
    viewMenu_->addSeparator();
    codePages_ = viewMenu_->addMenu(QStringLiteral("&Code Page"));
    codePages_->setObjectName(QStringLiteral("codePageMenu"));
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
        connect(action, &QAction::triggered, this, [this, codePage] { SetCodePage(codePage); });
    }

    auto* addIns = menuBar()->addMenu(QStringLiteral("&Add-Ins"));
    addIns->setObjectName(QStringLiteral("addInsMenu"));
    addIns->addAction(QStringLiteral("&Add-In Manager..."), this, &StudioWindow::ShowAddInManager)
        ->setObjectName(QStringLiteral("addInManagerAction"));
}

void StudioWindow::StartAddIns() {
    ide_->Startup();
    SyncFromHost();
}

bool StudioWindow::OpenFile(const QString& path) {
    return OpenFile(path, StoredCodePage(path).value_or(formfile::CodePage::Windows1252));
}

std::optional<formfile::CodePage> StudioWindow::StoredCodePage(const QString& path) const {
    const QVariant stored = settings_->value(CodePageKey(path));
    if (!stored.isValid()) return std::nullopt;
    return host::files::CodePageOf(stored.toInt());
}

bool StudioWindow::OpenFile(const QString& path, formfile::CodePage codePage) {
    if (!ConfirmDiscard()) return false;
    try {
        session_->Open(std::filesystem::path(path.toStdString()), codePage);
    } catch (const formfile::Error& error) {
        ShowError(QString::fromLocal8Bit(error.what()));
        return false;
    } catch (const std::exception& error) {
        ShowError(DescribeError(error));
        return false;
    }
    undo_->clear();
    selection_.reset();
    messageBox_.SetCodePage(codePage);
    AddRecent(QFileInfo(path).absoluteFilePath());
    if (codePage != formfile::CodePage::Windows1252 || StoredCodePage(path))
        settings_->setValue(CodePageKey(path), static_cast<int>(codePage));
    explorer_->Show(*session_);
    // The first form is the one shown, as the IDE opens a project with it selected.
    const auto& entries = session_->Entries();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (!entries[i].form) continue;
        session_->Select(i);
        break;
    }
    SyncFromHost();
    ShowWarnings(QFileInfo(path).fileName());
    return true;
}

void StudioWindow::ShowWarnings(const QString& opened) {
    const auto& warnings = session_->Warnings();
    if (warnings.empty()) {
        statusBar()->showMessage(QStringLiteral("Opened %1").arg(opened));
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
                                              FromBytes(warning.Message(), session_->CodePage()));
    }
    statusBar()->showMessage(QStringLiteral("Opened %1; %2 missing component%3 left out")
                                 .arg(opened)
                                 .arg(warnings.size())
                                 .arg(warnings.size() == 1 ? "" : "s"));
    messageBox_.Show(
        BoxBytes(QStringLiteral("%1 opened without what it names but cannot find:\n\n%2")
                     .arg(opened, lines.join('\n')),
                 messageBox_.CodePage()),
        platform::vbOKOnly | platform::vbExclamation, "Quire Studio");
}

bool StudioWindow::SetCodePage(formfile::CodePage codePage) {
    if (!session_->IsOpen()) return false;
    const QString path = QString::fromStdString(session_->Path().string());
    const Session::Entry* entry = session_->Selected();
    const QString selected = entry ? FromBytes(entry->name, session_->CodePage()) : QString();
    if (codePage != session_->CodePage() && !OpenFile(path, codePage)) {
        SyncCodePageMenu();
        return false;
    }
    settings_->setValue(CodePageKey(path), static_cast<int>(codePage));
    settings_->sync();
    if (!selected.isEmpty()) SelectComponent(selected);
    statusBar()->showMessage(QStringLiteral("Code page %1 %2")
                                 .arg(static_cast<int>(codePage))
                                 .arg(CodePageName(codePage)));
    return true;
}

bool StudioWindow::Reload() {
    const Session::Entry* entry = session_->Selected();
    const std::string selected = entry ? entry->name : std::string();
    try {
        session_->Reload();
    } catch (const std::exception& error) {
        ShowError(QString::fromLocal8Bit(error.what()));
        session_->Close();
        explorer_->Show(*session_);
        SyncFromHost();
        return false;
    }
    undo_->clear();
    selection_.reset();
    explorer_->Show(*session_);
    const auto& entries = session_->Entries();
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (entries[i].name == selected) session_->Select(i);
    statusBar()->showMessage(
        QStringLiteral("Reloaded %1")
            .arg(QString::fromStdString(session_->Path().filename().string())));
    SyncFromHost();
    return true;
}

bool StudioWindow::Save() {
    if (!session_->IsOpen()) return false;
    const auto conflicts = session_->Conflicts();
    if (!conflicts.empty()) {
        QStringList files;
        for (std::size_t form : conflicts)
            files << QString::fromStdString(session_->Forms()[form].file.filename().string());
        const auto answer = messageBox_.Ask(
            QStringLiteral("%1 changed on disk since it was read.\n\nReload it and lose your "
                           "edits, save your edits to another file, or cancel?")
                .arg(files.join(QStringLiteral(", "))),
            QMessageBox::Warning,
            {{QMessageBox::Save, QStringLiteral("Save &As...")},
             {QMessageBox::Discard, QStringLiteral("&Reload")},
             {QMessageBox::Cancel, QStringLiteral("Cancel")}});
        if (answer == QMessageBox::Discard) {
            Reload();
            return false;
        }
        if (answer != QMessageBox::Save) return false;
        // The edits of the first form in conflict go to a new file; then the rest is saved.
        for (std::size_t i = 0; i < session_->Entries().size(); ++i)
            if (session_->Entries()[i].form == conflicts.front()) session_->Select(i);
        if (!SaveAs()) return false;
        return session_->Conflicts().empty() ? Save() : false;
    }
    try {
        auto written = session_->Save();
        QStringList names;
        for (const auto& file : written) names << QString::fromStdString(file.filename().string());
        statusBar()->showMessage(written.empty()
                                     ? QStringLiteral("Nothing to save")
                                     : QStringLiteral("Saved %1").arg(names.join(", ")));
    } catch (const std::exception& error) {
        ShowError(QStringLiteral("The project was not saved.\n\n%1")
                      .arg(QString::fromLocal8Bit(error.what())));
        return false;
    }
    UpdateActions();
    return true;
}

bool StudioWindow::SaveAs() {
    const Session::Entry* entry = session_->Selected();
    if (!entry || !entry->form) return false;
    const std::size_t form = *entry->form;
    const auto& file = session_->Forms()[form].file;
    const QString suggested = QString::fromStdString(file.string());
    const QString path =
        saveAsChooser_
            ? saveAsChooser_(suggested)
            : QFileDialog::getSaveFileName(
                  this,
                  QStringLiteral("Save %1 As").arg(FromBytes(entry->name, session_->CodePage())),
                  suggested,
                  QStringLiteral("Forms (*%1);;All files (*)")
                      .arg(QString::fromStdString(file.extension().string())));
    if (path.isEmpty()) return false;
    try {
        session_->SaveAs(form, std::filesystem::path(path.toStdString()));
    } catch (const std::exception& error) {
        ShowError(QStringLiteral("The form was not saved.\n\n%1")
                      .arg(QString::fromLocal8Bit(error.what())));
        return false;
    }
    statusBar()->showMessage(QStringLiteral("Saved %1").arg(QFileInfo(path).fileName()));
    explorer_->Show(*session_);
    SyncFromHost();
    return true;
}

bool StudioWindow::SelectComponent(const QString& name, bool activate) {
    const auto& entries = session_->Entries();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (FromBytes(entries[i].name, session_->CodePage()).compare(name, Qt::CaseInsensitive) !=
            0)
            continue;
        OnEntrySelected(static_cast<int>(i));
        if (activate) OnEntryActivated(static_cast<int>(i));
        return true;
    }
    return false;
}

void StudioWindow::OnEntrySelected(int entry) {
    session_->Select(static_cast<std::size_t>(entry));
    SyncFromHost();
}

void StudioWindow::OnEntryActivated(int entry) {
    session_->Activate(static_cast<std::size_t>(entry));
    SyncFromHost();
}

void StudioWindow::Edit(const QString& text, const std::function<void()>& change) {
    std::vector<EditStep> steps;
    for (std::size_t form = 0; form < session_->Forms().size(); ++form)
        steps.push_back({form, session_->TakeSnapshot(form), {}});
    auto labels = Labels();
    change();
    std::erase_if(steps, [this](EditStep& step) {
        step.after = session_->TakeSnapshot(step.form);
        return step.after == step.before;
    });
    if (!steps.empty())
        undo_->push(new EditCommand(*this, std::move(steps), text, std::move(labels), Labels()));
}

std::vector<StudioWindow::LabelText> StudioWindow::Labels() const {
    std::vector<LabelText> labels;
    for (ToolDock* dock : docks_)
        for (const auto& control : dock->View()->Document()->Controls())
            if (control.kind == platform::ControlKind::Label)
                labels.push_back({dock->View(), control.name, control.index,
                                  dock->View()->Caption(control.name, control.index)});
    return labels;
}

void StudioWindow::ShowLabels(const std::vector<LabelText>& labels) {
    for (const auto& label : labels)
        if (label.view) label.view->ShowCaption(label.name, label.index, label.text);
}

void StudioWindow::Press(DocumentView& view, const std::string& name, std::int32_t index) {
    QString text = QStringLiteral("Press %1").arg(FromBytes(name));
    for (const auto& control : view.Document()->Controls())
        if (control.name == name && control.index == index && !control.toolTip.empty())
            text = FromBytes(control.toolTip);
    // What the press did to the pages goes into the status bar, and a renumbering into the
    // undo entry too (Edit names the entry with text once the change is made): code that names
    // fpgPage(5) must learn of it.
    std::vector<host::PageCensus> pages;
    for (const auto& form : session_->Forms())
        pages.push_back(host::PageCensus::Of(*form.document->GetDesigner()));
    QString changed, renumbered;
    Edit(text, [&] {
        bool failed = false;
        try {
            view.Document()->Click(name, index);
        } catch (const std::exception& error) {
            failed = true;
            statusBar()->showMessage(DescribeError(error));
        }
        const auto decode = [this](std::string_view bytes) {
            return host::files::DecodeText(bytes, session_->CodePage());
        };
        for (std::size_t form = 0; form < pages.size(); ++form)
            for (const auto& changes : host::ChangesBetween(
                     pages[form],
                     host::PageCensus::Of(*session_->Forms()[form].document->GetDesigner())))
                for (const auto& line : host::ChangeLines(changes, decode)) {
                    const QString shown = QString::fromStdString(line);
                    changed += (changed.isEmpty() ? "" : "; ") + shown;
                    if (shown.startsWith(QStringLiteral("renumbered ")))
                        renumbered += (renumbered.isEmpty() ? "" : "; ") + shown;
                }
        if (!renumbered.isEmpty()) text += QStringLiteral(" (%1)").arg(renumbered);
        if (!changed.isEmpty() && !failed) statusBar()->showMessage(changed);
    });
    SyncFromHost();
}

const host::ControlNode* StudioWindow::SelectedControl() const {
    const Session::Entry* entry = session_->Selected();
    if (!entry || !entry->form || !selection_ || selection_->form != entry->name ||
        selection_->control.empty())
        return nullptr;
    const host::ControlNode* found = nullptr;
    session_->Forms()[*entry->form].document->GetDesigner()->ForEachControl(
        [&](const host::ControlNode& node, int) {
            if (!found && node.ControlName() == selection_->control &&
                node.ArrayIndex() == selection_->index)
                found = &node;
        });
    return found;
}

void StudioWindow::SelectControl(const host::ControlNode* control) {
    const Session::Entry* entry = session_->Selected();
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
            const QPoint centre = surface_->WidgetPoint(item.rect.center());
            surfaceArea_->ensureVisible(centre.x(), centre.y(), item.rect.width() / 2 + 20,
                                        item.rect.height() / 2 + 20);
        }
}

void StudioWindow::EditProperty(const std::string& property,
                                const std::optional<platform::Variant>& value,
                                const QString& typed) {
    const host::ControlNode* control = SelectedControl();
    if (!control) {
        if (properties_->IsFormLine(property)) EditFormLine(property, value, typed);
        return;
    }
    const QString who = FromBytes(control->ControlName(), session_->CodePage());
    const QString what = FromBytes(property, session_->CodePage());
    if (!value) {
        ShowError(QStringLiteral("'%1' is no value for %2.%3.").arg(typed, who, what));
        SyncSurface();
        return;
    }
    // The write goes through the add-in's own interfaces, so every rule of the designer holds.
    auto node = std::const_pointer_cast<host::ControlNode>(
        std::dynamic_pointer_cast<const host::ControlNode>(control->shared_from_this()));
    Edit(QStringLiteral("Set %1.%2").arg(who, what), [&] {
        try {
            node->GetProperties()->Item(property)->SetValue(*value);
        } catch (const platform::VbError& error) {
            ShowError(DescribeError(error));
        }
    });
    // A new name or index is still the control selected.
    if (selection_ && !node->IsRemoved()) {
        selection_->control = node->ControlName();
        selection_->index = node->ArrayIndex();
    }
    SyncFromHost();
}

void StudioWindow::EditFormLine(const std::string& property,
                                const std::optional<platform::Variant>& value,
                                const QString& typed) {
    const Session::Entry* entry = session_->Selected();
    if (!entry || !entry->form) return;
    host::files::FormDocument& document = *session_->Forms()[*entry->form].document;
    const formfile::Node* line = document.File().Root().FindProperty(property);
    if (!line) return;
    const QString who = FromBytes(entry->name, session_->CodePage());
    const QString what = FromBytes(property, session_->CodePage());
    std::optional<host::files::WrittenValue> written;
    try {
        if (value) written = host::files::FormatValue(*value, line->ValueType());
    } catch (const platform::VbError&) {
    }
    // A colour stays a colour: &H00BBGGRR&.
    if (written && line->ValueType() == formfile::ValueKind::Hex &&
        formfile::ClassifyValue(written->text) != formfile::ValueKind::Hex)
        written.reset();
    if (!written) {
        ShowError(QStringLiteral("'%1' is no value for %2.%3.").arg(typed, who, what));
        SyncSurface();
        return;
    }
    Edit(QStringLiteral("Set %1.%2").arg(who, what),
         [&] { document.SetFormLine(property, written->text, written->comment); });
    SyncFromHost();
}

void StudioWindow::Restore(
    const std::vector<std::pair<std::size_t, Session::FormSnapshot>>& forms) {
    try {
        for (const auto& [form, text] : forms) session_->Restore(form, text);
    } catch (const std::exception& error) {
        ShowError(QString::fromLocal8Bit(error.what()));
    }
    explorer_->Show(*session_);
    SyncFromHost();
}

void StudioWindow::ShowAddInManager() {
    AddInManager manager(*ide_, this);
    if (manager.exec() == QDialog::Accepted) {
        auto errors = manager.Apply();
        SyncFromHost();
        if (!errors.empty()) {
            QStringList lines;
            for (const auto& e : errors) lines << e;
            ShowError(lines.join('\n'));
        }
    }
    SyncFromHost();
}

void StudioWindow::SyncFromHost() {
    SyncToolWindows();
    SyncToolbars();
    SyncViewMenu();
    SyncWizardPagesMenu();
    SyncCodePageMenu();
    SyncSurface();
    SyncNavigatorWizard();
    SyncCode();
    if (pages_) pages_->Sync();
    UpdateActions();
    ShowFailures();
}

void StudioWindow::SyncToolWindows() {
    auto windows = ide_->ToolWindows();
    // Docks of windows that closed go.
    std::erase_if(docks_, [&](ToolDock* dock) {
        if (!dock->Window()->Closed()) return false;
        dock->syncing = true;
        delete dock;
        return true;
    });
    for (const auto& window : windows) {
        auto it = std::find_if(docks_.begin(), docks_.end(),
                               [&](ToolDock* d) { return d->Window() == window; });
        ToolDock* dock = nullptr;
        if (it == docks_.end()) {
            dock = new ToolDock(window, this);
            dock->View()->SetPressHandler(
                [this, view = dock->View()](const std::string& name, std::int32_t index) {
                    Press(*view, name, index);
                });
            connect(dock->View(), &DocumentView::Refreshed, this,
                    &StudioWindow::SyncWizardPagesMenu);
            addDockWidget(Qt::RightDockWidgetArea, dock);
            docks_.push_back(dock);
        } else {
            dock = *it;
        }
        dock->syncing = true;
        const bool visible = window->Visible();
        dock->setVisible(visible);
        dock->syncing = false;
        // The environment activates a tool window it shows, so the document's EnterFocus
        // runs, as in the IDE: otherwise the buttons stay as Show left them, disabled.
        if (visible && !std::exchange(dock->shown, true)) {
            dock->raise();
            try {
                window->Focus();
            } catch (const platform::VbError& error) {
                statusBar()->showMessage(DescribeError(error));
            }
        } else if (!visible) {
            dock->shown = false;
        }
    }
}

void StudioWindow::SyncToolbars() {
    auto bars = ide_->Vbe()->GetCommandBars();
    const int count = bars->Count();
    toolbars_.resize(static_cast<std::size_t>(count), nullptr);
    for (int i = 2; i <= count; ++i) {
        auto bar = bars->Item(i);
        QToolBar*& toolbar = toolbars_[static_cast<std::size_t>(i - 1)];
        if (!toolbar) {
            toolbar = addToolBar(FromBytes(bar->Name()));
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
            QIcon icon = BuiltInIcon(caption, *style());
            if (button && !button->Face().empty()) {
                QImage face;
                face.loadFromData(button->Face().data(), static_cast<int>(button->Face().size()),
                                  "BMP");
                icon = QIcon(QPixmap::fromImage(face));
            }
            QAction* action =
                toolbar->addAction(icon, caption.isEmpty() ? QStringLiteral("?") : caption);
            action->setToolTip(QString(caption).remove('&'));
            action->setObjectName(QStringLiteral("commandBar%1Button%2").arg(i).arg(b));
            // The environment's commands that the studio does not have are shown unavailable.
            if (IsBuiltIn(caption) && !IsImplemented(caption)) {
                action->setEnabled(false);
                action->setToolTip(QStringLiteral("%1 (not available in the studio)").arg(caption));
                continue;
            }
            connect(action, &QAction::triggered, this, [this, control, caption] {
                try {
                    ide_->Click(control);
                } catch (const std::exception& error) {
                    statusBar()->showMessage(DescribeError(error));
                }
                // The environment's own buttons that the studio has a command for.
                if (caption == QStringLiteral("Open Project"))
                    findChild<QAction*>(QStringLiteral("openAction"))->trigger();
                else if (caption == QStringLiteral("Save Project"))
                    Save();
                else if (caption == QStringLiteral("Project Explorer"))
                    explorerDock_->show();
                else if (caption == QStringLiteral("Properties Window"))
                    propertiesDock_->show();
                SyncFromHost();
            });
        }
        toolbar->setVisible(bar->Visible());
    }
}

void StudioWindow::SyncViewMenu() {
    for (QAction* action : toolWindowActions_) {
        viewMenu_->removeAction(action);
        action->deleteLater();
    }
    toolWindowActions_.clear();
    // Every button an add-in put on a visible command bar: the View entry clicks it, so that
    // the add-in decides what its window does.
    auto bars = ide_->Vbe()->GetCommandBars();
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
            action->setStatusTip(QStringLiteral("Clicks \"%1\" on the %2 toolbar")
                                     .arg(QString(caption).remove('&'), FromBytes(bar->Name())));
            if (QToolBar* toolbar = toolbars_[static_cast<std::size_t>(i - 1)])
                if (b - 1 < toolbar->actions().size())
                    action->setIcon(toolbar->actions()[b - 1]->icon());
            connect(action, &QAction::triggered, this, [this, control] {
                try {
                    ide_->Click(control);
                } catch (const std::exception& error) {
                    statusBar()->showMessage(DescribeError(error));
                }
                SyncFromHost();
            });
            viewMenu_->insertAction(toolWindowsSeparator_, action);
            toolWindowActions_.push_back(action);
        }
    }
    viewMenu_->menuAction()->setToolTip({});
}

QAction* StudioWindow::ToolWindowAction(const QString& caption) const {
    for (QAction* action : toolWindowActions_)
        if (action->text() == caption) return action;
    return nullptr;
}

void StudioWindow::SyncCodePageMenu() {
    const int current = static_cast<int>(session_->CodePage());
    for (QAction* action : codePages_->actions())
        action->setChecked(action->data().toInt() == current);
    codePages_->setEnabled(session_->IsOpen());
}

void StudioWindow::ChooseWizard(const host::ControlNode* wizard) {
    const Session::Entry* entry = session_->Selected();
    if (!wizard || !entry || !entry->form) return;
    const auto& designer = session_->Forms()[*entry->form].document->GetDesigner();
    if (designer->LeadWizard() == wizard) return;
    try {
        designer->SetLeadWizard(wizard);
    } catch (const platform::VbError& error) {
        statusBar()->showMessage(DescribeError(error));
        return;
    }
    // The add-in finds its wizard afresh from the selection, as after any selection.
    session_->Select(static_cast<std::size_t>(entry - &session_->Entries()[0]));
    statusBar()->showMessage(
        QStringLiteral("The navigator works on %1").arg(surface_->NameOf(*wizard)));
    SyncFromHost();
}

void StudioWindow::SyncNavigatorWizard() {
    navigatorWizards_->clear();
    const Session::Entry* entry = session_->IsOpen() ? session_->Selected() : nullptr;
    std::vector<const host::ControlNode*> wizards;
    const host::ControlNode* lead = nullptr;
    if (entry && entry->form) {
        const auto& designer = *session_->Forms()[*entry->form].document->GetDesigner();
        wizards = host::WizardControlsOf(designer);
        lead = designer.LeadWizard();
    }
    auto* group = new QActionGroup(navigatorWizards_);
    for (const host::ControlNode* wizard : wizards) {
        QAction* action = navigatorWizards_->addAction(surface_->NameOf(*wizard));
        action->setObjectName(QStringLiteral("navigatorWizard%1").arg(surface_->NameOf(*wizard)));
        action->setCheckable(true);
        action->setChecked(wizard == lead);
        group->addAction(action);
        connect(action, &QAction::triggered, this, [this, wizard] { ChooseWizard(wizard); });
    }
    navigatorWizards_->setEnabled(wizards.size() > 1);
    navigatorNote_->setText(lead ? QStringLiteral("Navigator: %1 on %2, %3")
                                       .arg(surface_->NameOf(*lead),
                                            FromBytes(entry->name, session_->CodePage()),
                                            surface_->PageContext(*lead))
                                 : QString());
}

void StudioWindow::SyncCode() {
    if (!codeDock_->isVisible()) return;
    const Session::Entry* entry = session_->IsOpen() ? session_->Selected() : nullptr;
    QString text, title = QStringLiteral("Code");
    if (entry && entry->form) {
        // The code part as VB's code window shows it: without the Attribute lines VB keeps
        // for itself.
        bool head = true;
        for (const auto& line : session_->Forms()[*entry->form].document->File().Trailer()) {
            if (head && line.text.substr(0, 10) == "Attribute ") continue;
            head = false;
            text += FromBytes(line.text, session_->CodePage()) + '\n';
        }
        title = QStringLiteral("%1 (Code, read-only)")
                    .arg(FromBytes(entry->name, session_->CodePage()));
    }
    codeDock_->setWindowTitle(title);
    if (codeView_->toPlainText() != text) codeView_->setPlainText(text);
}

void StudioWindow::FillNavigatorMenu(QMenu& menu, bool shortcuts) {
    menu.clear();
    // The newest document: the one the add-in works with after connecting again.
    for (auto it = docks_.rbegin(); it != docks_.rend(); ++it) {
        DocumentView* view = (*it)->View();
        std::vector<platform::ControlView> buttons;
        for (auto& control : view->Document()->Controls())
            if (control.name == "cmdNav" && control.kind == platform::ControlKind::CommandButton)
                buttons.push_back(control);
        if (buttons.empty()) continue;
        std::sort(buttons.begin(), buttons.end(),
                  [](const auto& a, const auto& b) { return a.index < b.index; });
        for (const auto& button : buttons) {
            if (button.index == 4 || button.index == 6 || button.index == 7) menu.addSeparator();
            QAction* action = menu.addAction(FromBytes(button.toolTip));
            action->setObjectName(QStringLiteral("wizardPage%1").arg(button.index));
            if (shortcuts) action->setShortcut(ShortcutOf(button.index));
            action->setEnabled(button.enabled);
            // A click on the navigator's own button: the add-in's state and boxes hold.
            QPointer<QAbstractButton> widget =
                qobject_cast<QAbstractButton*>(view->ControlWidget(button.name, button.index));
            connect(action, &QAction::triggered, this, [widget] {
                if (widget) widget->click();
            });
        }
        return;
    }
}

void StudioWindow::SyncWizardPagesMenu() {
    FillNavigatorMenu(*wizardPages_, true);
    wizardPages_->setEnabled(!wizardPages_->isEmpty());
}

void StudioWindow::ShowWizardMenu(const host::ControlNode*, QPoint globalPos) {
    if (!wizardMenu_) {
        wizardMenu_ = new QMenu(this);
        wizardMenu_->setObjectName(QStringLiteral("wizardMenu"));
    }
    FillNavigatorMenu(*wizardMenu_, false);
    // While no add-in window is shown, the entries that open one come first.
    const bool shown =
        std::any_of(docks_.begin(), docks_.end(), [](ToolDock* dock) { return dock->isVisible(); });
    if (!shown) {
        QAction* first = wizardMenu_->actions().value(0);
        for (QAction* action : toolWindowActions_) wizardMenu_->insertAction(first, action);
        if (first && !toolWindowActions_.empty()) wizardMenu_->insertSeparator(first);
    }
    if (wizardMenu_->isEmpty())
        wizardMenu_->addAction(QStringLiteral("No add-in is loaded"))->setEnabled(false);
    wizardMenu_->popup(globalPos);
}

void StudioWindow::SyncSurface() {
    const Session::Entry* entry = session_->Selected();
    surface_->SetCodePage(session_->CodePage());
    if (!entry || !entry->form) {
        surface_->SetDocument(nullptr);
        surface_->SetDesigner(nullptr);
        properties_->Show(nullptr, nullptr, session_->CodePage());
        explorer_->SetCurrentEntry(entry ? static_cast<int>(entry - &session_->Entries()[0]) : -1);
        return;
    }
    const auto& form = session_->Forms()[*entry->form];
    // The form's own lines as the next save writes them.
    std::optional<QSize> client;
    auto width = form.document->FormLine("ClientWidth");
    auto height = form.document->FormLine("ClientHeight");
    if (width && height) {
        const int w = std::atoi(width->c_str()), h = std::atoi(height->c_str());
        if (w > 0 && h > 0) client = QSize(w, h);
    }
    QString caption = FromBytes(entry->name, session_->CodePage());
    if (auto text = form.document->FormLine("Caption"))
        caption =
            FromBytes(text->size() >= 2 && text->front() == '"' ? formfile::Unquote(*text) : *text,
                      session_->CodePage());
    surface_->SetDocument(form.document);
    surface_->SetDesigner(form.document->GetDesigner(), client, caption);
    const host::ControlNode* control = SelectedControl();
    if (!control) selection_ = Selection{entry->name, {}, {}};
    surface_->SetSelected(control);
    properties_->Show(form.document, control, session_->CodePage());
    explorer_->SetCurrentEntry(static_cast<int>(entry - &session_->Entries()[0]));
}

void StudioWindow::UpdateActions() {
    const bool changed = session_->IsOpen() && session_->HasChanges();
    saveAction_->setEnabled(session_->IsOpen());
    const Session::Entry* entry = session_->IsOpen() ? session_->Selected() : nullptr;
    saveAsAction_->setEnabled(entry && entry->form);
    setWindowModified(changed);
    QString title = QStringLiteral("Quire Studio");
    if (session_->IsOpen())
        title = QStringLiteral("%1 - %2[*]")
                    .arg(QString::fromStdString(session_->Path().filename().string()), title);
    setWindowTitle(title);
    surface_->update();
}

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

void StudioWindow::ShowError(const QString& text) {
    messageBox_.Show(BoxBytes(text, messageBox_.CodePage()),
                     platform::vbOKOnly | platform::vbCritical, "Quire Studio");
}

bool StudioWindow::ConfirmDiscard() {
    if (!session_->IsOpen() || !session_->HasChanges()) return true;
    QStringList files;
    for (const auto& file : session_->ChangedFiles())
        files << QString::fromStdString(file.filename().string());
    const int answer = messageBox_.Show(
        BoxBytes(QStringLiteral("Save changes to the following files?\n\n%1").arg(files.join('\n')),
                 messageBox_.CodePage()),
        platform::vbYesNoCancel | platform::vbExclamation, "Quire Studio");
    if (answer == platform::vbYes) return Save();
    return answer == platform::vbNo;
}

void StudioWindow::closeEvent(QCloseEvent* event) {
    if (!ConfirmDiscard()) {
        event->ignore();
        return;
    }
    // The add-ins disconnect while the window is still up, so that what they store (the
    // tool window's visibility) is what the user saw.
    if (!shutDown_) {
        ide_->Shutdown();
        shutDown_ = true;
    }
    event->accept();
}

QStringList StudioWindow::RecentFiles() const {
    return settings_->value(kRecentKey).toStringList();
}

void StudioWindow::AddRecent(const QString& path) {
    QStringList files = RecentFiles();
    files.removeAll(path);
    files.prepend(path);
    while (files.size() > kMaxRecent) files.removeLast();
    settings_->setValue(kRecentKey, files);
    settings_->sync();
    FillRecentMenu();
}

void StudioWindow::FillRecentMenu() {
    recent_->clear();
    const QStringList files = RecentFiles();
    for (int i = 0; i < files.size(); ++i) {
        const QString path = files[i];
        recent_->addAction(QStringLiteral("&%1 %2").arg(i + 1).arg(path), this,
                           [this, path] { OpenFile(path); });
    }
    recent_->setEnabled(!files.isEmpty());
}

QDockWidget* StudioWindow::ToolWindowDock(const QString& caption) const {
    // An add-in that connects again makes a new window; the one it left stays hidden.
    for (auto it = docks_.rbegin(); it != docks_.rend(); ++it)
        if ((*it)->windowTitle() == caption) return *it;
    return nullptr;
}

DocumentView* StudioWindow::ToolWindowView(const QString& caption) const {
    auto* dock = static_cast<ToolDock*>(ToolWindowDock(caption));
    return dock ? dock->View() : nullptr;
}

QToolBar* StudioWindow::CommandBarToolbar(int index) const {
    if (index < 1 || static_cast<std::size_t>(index) > toolbars_.size()) return nullptr;
    return toolbars_[static_cast<std::size_t>(index - 1)];
}

}  // namespace studio
