#pragma once
// The studio under test: a headless QApplication, a window on a fresh registry and settings
// file, a copy of the example project to edit, and message boxes answered from a script.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <algorithm>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "formfile/file_io.h"
#include "studio/studio_window.h"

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

}  // namespace studio_test
