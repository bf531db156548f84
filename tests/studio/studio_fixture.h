#pragma once
// The studio under test: a headless QApplication, a window on a fresh registry and settings
// file, a copy of the example project to edit, and message boxes answered from a script; and
// the window with the example open and the navigator shown on its wizard.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDockWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "formfile/file_io.h"
#include "studio/document_view.h"
#include "studio/studio_window.h"
#include "studio/tool_docks.h"

namespace studio_test {

namespace fs = std::filesystem;

/// The one application of the test process, on the offscreen platform.
inline QApplication& App() {
    static int argc = 1;
    static char name[] = "quire_studio_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        auto* a = new QApplication(argc, argv);
        QApplication::setApplicationName(QStringLiteral("Quire Studio"));
        return a;
    }();
    return *app;
}

/// One box as it was shown.
struct SeenBox {
    QString text, title;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QList<QMessageBox::StandardButton> buttons;  ///< sorted by value
    QStringList buttonTexts;                     ///< in the order of buttons, without '&'
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
};

/// Answers every box with the next scripted button and records it; a box with no answer
/// left is a test failure (it is then dismissed with its default button).
class BoxScript {
  public:
    explicit BoxScript(studio::QtMessageBox& service) : service_(service) {
        service_.SetAnswerer([this](QMessageBox& box) { Answer(box); });
    }
    ~BoxScript() { service_.SetAnswerer({}); }
    void Queue(std::initializer_list<QMessageBox::StandardButton> answers) {
        answers_.insert(answers_.end(), answers);
    }
    const std::vector<SeenBox>& Seen() const { return seen_; }
    bool Exhausted() const { return answers_.empty(); }
    void Clear() { seen_.clear(); }

  private:
    void Answer(QMessageBox& box) {
        SeenBox seen{box.text(), box.windowTitle(), box.icon(), {}, {}, QMessageBox::NoButton};
        for (auto* button : box.buttons()) seen.buttons.push_back(box.standardButton(button));
        // In the enumeration's order, whatever order the style lays them out in.
        std::sort(seen.buttons.begin(), seen.buttons.end());
        for (auto button : seen.buttons) seen.buttonTexts << box.button(button)->text().remove('&');
        if (box.defaultButton()) seen.defaultButton = box.standardButton(box.defaultButton());
        seen_.push_back(seen);
        QMessageBox::StandardButton answer = seen.defaultButton;
        if (answers_.empty()) {
            ADD_FAILURE() << "unexpected message box: " << box.text().toStdString();
        } else {
            answer = answers_.front();
            answers_.pop_front();
        }
        if (auto* button = box.button(answer))
            button->click();
        else
            box.done(0);
    }
    studio::QtMessageBox& service_;
    std::deque<QMessageBox::StandardButton> answers_;
    std::vector<SeenBox> seen_;
};

/// A temporary folder with a copy of the example project, a registry file and a settings
/// file.
class Workspace {
  public:
    Workspace() {
        App();
        EXPECT_TRUE(dir_.isValid());
        root_ = fs::path(dir_.path().toStdString());
        fs::copy(fs::path(QUIRE_SOURCE_DIR) / "examples" / "wizard", root_ / "wizard",
                 fs::copy_options::recursive);
    }
    fs::path Project() const { return root_ / "wizard" / "Wizard.vbp"; }
    fs::path File(const std::string& name) const { return root_ / "wizard" / name; }
    std::string Read(const std::string& name) const { return formfile::ReadFileBytes(File(name)); }
    studio::StudioOptions Options() const {
        studio::StudioOptions options;
        options.registryPath = root_ / "registry.txt";
        options.settingsFile = QString::fromStdString((root_ / "studio.ini").string());
        return options;
    }
    const fs::path& Root() const { return root_; }

  private:
    QTemporaryDir dir_;
    fs::path root_;
};

/// The add-in's tool window and its button on the Standard bar, as the add-in names them.
inline const QString kToolWindow = QStringLiteral("QuireAddin");
inline const QString kButtonCaption = QStringLiteral("QuireAddin Window");

/// A shown studio window on a fresh workspace, its boxes answered from a script.
class StudioWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        window = std::make_unique<studio::StudioWindow>(workspace.Options());
        boxes = std::make_unique<BoxScript>(window->MessageBoxes());
        window->show();
    }
    void TearDown() override {
        boxes.reset();
        window.reset();
    }

    // The add-in connected at start-up, the example open, its tool window opened through
    // the command bar button, and the wizard form selected.
    void OpenWizard() {
        window->StartAddIns();
        ASSERT_TRUE(window->OpenFile(QString::fromStdString(workspace.Project().string())));
        ASSERT_TRUE(window->SelectComponent(QStringLiteral("frmWizard")));
        QAction* button = AddInButton();
        ASSERT_NE(button, nullptr);
        button->trigger();
        ASSERT_NE(Dock(), nullptr);
        ASSERT_TRUE(Dock()->isVisible());
        // The window shown takes the focus, whose probe enables the buttons at once.
        ASSERT_TRUE(Button(2)->isEnabled());
        ASSERT_TRUE(window->SelectComponent(QStringLiteral("frmWizard")));
        ASSERT_TRUE(Button(2)->isEnabled());
    }

    QAction* AddInButton() const {
        QToolBar* standard = window->Docks().CommandBarToolbar(2);
        if (!standard) return nullptr;
        for (QAction* action : standard->actions())
            if (action->text() == kButtonCaption) return action;
        return nullptr;
    }
    QDockWidget* Dock() const { return window->Docks().ToolWindowDock(kToolWindow); }
    studio::DocumentView* View() const { return window->Docks().ToolWindowView(kToolWindow); }
    QToolButton* Button(int index) const {
        return qobject_cast<QToolButton*>(View()->ControlWidget("cmdNav", index));
    }
    host::Designer& Wizard() const {
        for (const auto& form : window->CurrentSession().Forms())
            if (form.name == "frmWizard") return *form.document->GetDesigner();
        throw std::runtime_error("no frmWizard");
    }
    std::size_t WizardIndex() const {
        const auto& forms = window->CurrentSession().Forms();
        for (std::size_t i = 0; i < forms.size(); ++i)
            if (forms[i].name == "frmWizard") return i;
        throw std::runtime_error("no frmWizard");
    }

    Workspace workspace;
    std::unique_ptr<studio::StudioWindow> window;
    std::unique_ptr<BoxScript> boxes;
};

}  // namespace studio_test
