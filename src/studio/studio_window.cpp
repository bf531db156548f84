#include "studio/studio_window.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDockWidget>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QMenuBar>
#include <QPixmap>
#include <QScrollArea>
#include <QSettings>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QUndoCommand>
#include <QUndoStack>
#include <algorithm>
#include <map>

#include "formfile/text.h"
#include "studio/addin_manager.h"
#include "studio/design_surface.h"
#include "studio/document_view.h"
#include "studio/project_explorer.h"

namespace studio {

namespace {

constexpr int kMaxRecent = 8;
const char* const kRecentKey = "recentFiles";

QString Text(const std::string& text) {
    return QString::fromLatin1(text.data(), text.size());
}

QString DescribeError(const std::exception& error) {
    if (auto* vb = dynamic_cast<const platform::VbError*>(&error))
        return QStringLiteral("Error %1: %2").arg(vb->Number()).arg(Text(vb->Description()));
    return QString::fromLocal8Bit(error.what());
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
        : QDockWidget(Text(window->Caption()), parent), window_(std::move(window)) {
        setObjectName(Text(window_->PositionKey()));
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
// Undo of a press

struct StudioWindow::PressStep {
    std::size_t form;
    std::string before, after;
};

class StudioWindow::PressCommand : public QUndoCommand {
  public:
    PressCommand(StudioWindow& window, std::vector<PressStep> steps, const QString& text)
        : QUndoCommand(text), window_(window), steps_(std::move(steps)) {}
    void undo() override { window_.Restore(Take(&PressStep::before)); }
    void redo() override {
        // The press itself was the first redo.
        if (std::exchange(first_, false)) return;
        window_.Restore(Take(&PressStep::after));
    }

  private:
    std::vector<std::pair<std::size_t, std::string>> Take(std::string PressStep::*which) const {
        std::vector<std::pair<std::size_t, std::string>> forms;
        for (const auto& step : steps_) forms.emplace_back(step.form, step.*which);
        return forms;
    }
    StudioWindow& window_;
    std::vector<PressStep> steps_;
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
    auto* scroll = new QScrollArea(this);
    scroll->setWidget(surface_);
    scroll->setWidgetResizable(true);
    scroll->setBackgroundRole(QPalette::Dark);
    setCentralWidget(scroll);

    explorer_ = new ProjectExplorer;
    auto* explorerDock = new QDockWidget(QStringLiteral("Project"), this);
    explorerDock->setObjectName(QStringLiteral("projectDock"));
    explorerDock->setWidget(explorer_);
    addDockWidget(Qt::LeftDockWidgetArea, explorerDock);
    connect(explorer_, &ProjectExplorer::EntrySelected, this, &StudioWindow::OnEntrySelected);
    connect(explorer_, &ProjectExplorer::EntryActivated, this, &StudioWindow::OnEntryActivated);

    BuildMenus();
    menuBar()
        ->findChild<QMenu*>(QStringLiteral("viewMenu"))
        ->insertAction(wizardPages_->menuAction(), explorerDock->toggleViewAction());
    connect(undo_, &QUndoStack::indexChanged, this, [this] { UpdateActions(); });
    statusBar()->showMessage(QStringLiteral("Ready"));
    resize(1000, 640);
    SyncFromHost();
}

StudioWindow::~StudioWindow() {
    // The undo steps hold form snapshots only; they go before the session they refer to.
    disconnect(undo_, nullptr, this, nullptr);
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

    auto* view = menuBar()->addMenu(QStringLiteral("&View"));
    view->setObjectName(QStringLiteral("viewMenu"));
    wizardPages_ = view->addMenu(QStringLiteral("&Wizard Pages"));
    wizardPages_->setObjectName(QStringLiteral("wizardPagesMenu"));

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
    if (!ConfirmDiscard()) return false;
    try {
        session_->Open(std::filesystem::path(path.toStdString()));
    } catch (const formfile::Error& error) {
        ShowError(QString::fromLocal8Bit(error.what()));
        return false;
    } catch (const std::exception& error) {
        ShowError(DescribeError(error));
        return false;
    }
    undo_->clear();
    AddRecent(QFileInfo(path).absoluteFilePath());
    explorer_->Show(*session_);
    // The first form is the one shown, as the IDE opens a project with it selected.
    const auto& entries = session_->Entries();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (!entries[i].form) continue;
        session_->Select(i);
        break;
    }
    statusBar()->showMessage(QStringLiteral("Opened %1").arg(QFileInfo(path).fileName()));
    SyncFromHost();
    return true;
}

bool StudioWindow::Save() {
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

bool StudioWindow::SelectComponent(const QString& name, bool activate) {
    const auto& entries = session_->Entries();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (Text(entries[i].name).compare(name, Qt::CaseInsensitive) != 0) continue;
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

void StudioWindow::Press(DocumentView& view, const std::string& name, std::int32_t index) {
    std::vector<PressStep> steps;
    for (std::size_t form = 0; form < session_->Forms().size(); ++form)
        steps.push_back({form, session_->Snapshot(form), {}});
    QString text = QStringLiteral("Press %1").arg(Text(name));
    for (const auto& control : view.Document()->Controls())
        if (control.name == name && control.index == index && !control.toolTip.empty())
            text = Text(control.toolTip);
    try {
        view.Document()->Click(name, index);
    } catch (const std::exception& error) {
        statusBar()->showMessage(DescribeError(error));
    }
    std::erase_if(steps, [this](PressStep& step) {
        step.after = session_->Snapshot(step.form);
        return step.after == step.before;
    });
    if (!steps.empty()) undo_->push(new PressCommand(*this, std::move(steps), text));
    SyncFromHost();
}

void StudioWindow::Restore(const std::vector<std::pair<std::size_t, std::string>>& forms) {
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
    SyncWizardPagesMenu();
    SyncSurface();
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
        dock->setVisible(window->Visible());
        dock->syncing = false;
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
            toolbar = addToolBar(Text(bar->Name()));
            toolbar->setObjectName(QStringLiteral("commandBar%1").arg(i));
            toolbar->setIconSize(QSize(16, 16));
        }
        toolbar->clear();
        auto controls = bar->Controls();
        const int buttons = controls->Count();
        for (int b = 1; b <= buttons; ++b) {
            auto control = controls->Item(b);
            auto button = std::dynamic_pointer_cast<host::IdeButton>(control);
            const QString caption = Text(control->Caption());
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
                SyncFromHost();
            });
        }
        toolbar->setVisible(bar->Visible());
    }
}

void StudioWindow::SyncWizardPagesMenu() {
    wizardPages_->clear();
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
            if (button.index == 4 || button.index == 6 || button.index == 7)
                wizardPages_->addSeparator();
            QAction* action = wizardPages_->addAction(Text(button.toolTip));
            action->setObjectName(QStringLiteral("wizardPage%1").arg(button.index));
            action->setShortcut(ShortcutOf(button.index));
            action->setEnabled(button.enabled);
            const std::string name = button.name;
            const std::int32_t index = button.index;
            connect(action, &QAction::triggered, this,
                    [this, view, name, index] { Press(*view, name, index); });
        }
        break;
    }
    wizardPages_->setEnabled(!wizardPages_->isEmpty());
}

void StudioWindow::SyncSurface() {
    const Session::Entry* entry = session_->Selected();
    if (!entry || !entry->form) {
        surface_->SetDesigner(nullptr);
        explorer_->SetCurrentEntry(entry ? static_cast<int>(entry - &session_->Entries()[0]) : -1);
        return;
    }
    const auto& form = session_->Forms()[*entry->form];
    const auto& root = form.document->File().Root();
    std::optional<QSize> client;
    auto* width = root.FindProperty("ClientWidth");
    auto* height = root.FindProperty("ClientHeight");
    if (width && height) {
        try {
            client = QSize(host::files::ValueOf(*width).ToLong(),
                           host::files::ValueOf(*height).ToLong());
        } catch (const platform::VbError&) {
        }
    }
    QString caption = Text(entry->name);
    if (auto* captionLine = root.FindProperty("Caption"))
        caption = Text(host::files::ValueOf(*captionLine).ToString());
    surface_->SetDesigner(form.document->GetDesigner(), client, caption);
    explorer_->SetCurrentEntry(static_cast<int>(entry - &session_->Entries()[0]));
}

void StudioWindow::UpdateActions() {
    const bool changed = session_->IsOpen() && session_->HasChanges();
    saveAction_->setEnabled(session_->IsOpen());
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
                                 .arg(Text(last.event))
                                 .arg(last.number)
                                 .arg(Text(last.description)));
    ide_->ClearEventFailures();
}

void StudioWindow::ShowError(const QString& text) {
    const QByteArray bytes = text.toLatin1();
    messageBox_.Show(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())),
                     platform::vbOKOnly | platform::vbCritical, "Quire Studio");
}

bool StudioWindow::ConfirmDiscard() {
    if (!session_->IsOpen() || !session_->HasChanges()) return true;
    QStringList files;
    for (const auto& file : session_->ChangedFiles())
        files << QString::fromStdString(file.filename().string());
    const QByteArray text = QStringLiteral("Save changes to the following files?\n\n%1")
                                .arg(files.join('\n'))
                                .toLatin1();
    const int answer =
        messageBox_.Show(std::string_view(text.constData(), static_cast<std::size_t>(text.size())),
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
