// Renders the studio into PNG files, for the documentation:
//   quire_studio_screenshot EXAMPLE OUTDIR [PROJECT FORM LEFT TOP]
// docs/studio.png and docs/studio-navigator.png show EXAMPLE with the navigator docked, the
// wizard moved on one page and a text box selected in the Properties window. With PROJECT,
// docs/studio-large.png shows a copy of that project, made in a temporary folder, with a
// wizard of three pages put into FORM at LEFT, TOP (twips): a larger real form, and
// docs/studio-pages.png the navigator with the Pages panel below it on that form. A fresh
// registry and settings file in a temporary folder keep the user's own untouched.
#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QDockWidget>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QToolBar>
#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "formfile/file_io.h"
#include "formfile/form_file.h"
#include "host/files/project_document.h"
#include "studio/design_surface.h"
#include "studio/document_view.h"
#include "studio/studio_window.h"

namespace {

namespace fs = std::filesystem;

void Settle() {
    for (int i = 0; i < 20; ++i) QApplication::processEvents();
}

bool Grab(QWidget& widget, const QString& file, QRect area = QRect(QPoint(0, 0), QSize(-1, -1))) {
    Settle();
    if (!widget.grab(area).save(file)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
        return false;
    }
    std::printf("wrote %s\n", qPrintable(file));
    return true;
}

studio::StudioOptions OptionsIn(const QTemporaryDir& temp) {
    studio::StudioOptions options;
    options.registryPath = (temp.path() + "/registry.txt").toStdString();
    options.settingsFile = temp.path() + "/studio.ini";
    return options;
}

// The add-in's window, opened through View's entry for its command bar button.
studio::DocumentView* OpenNavigator(studio::StudioWindow& window) {
    if (QAction* entry = window.ToolWindowAction(QStringLiteral("QuireAddin Window")))
        entry->trigger();
    return window.ToolWindowView(QStringLiteral("QuireAddin"));
}

void Press(studio::DocumentView& view, int button) {
    if (auto* b = qobject_cast<QAbstractButton*>(view.ControlWidget("cmdNav", button))) b->click();
}

bool SelectNamed(studio::StudioWindow& window, const std::string& name) {
    auto designer = window.Surface()->Designer();
    if (!designer) return false;
    const host::ControlNode* found = nullptr;
    designer->ForEachControl([&](const host::ControlNode& node, int) {
        if (!found && node.ControlName() == name) found = &node;
    });
    window.SelectControl(found);
    return found != nullptr;
}

// A wizard of three pages, each with a label and a text box, at the end of the form's top
// level, with the next TabIndex numbers.
std::string WithWizard(const std::string& bytes, const std::string& name, int left, int top) {
    auto file = formfile::FormFile::Parse(bytes, name);
    int tab = file.NextTabIndex();
    auto number = [](int n) { return std::to_string(n); };
    const int width = 4800, height = 3000;
    auto wizard = file.InsertControlInto(file.Root().Id(), {"VellumWizardControl.FolioCtl",
                                                            "wizSetup",
                                                            {{"Height", number(height), ""},
                                                             {"Left", number(left), ""},
                                                             {"TabIndex", number(tab++), ""},
                                                             {"Top", number(top), ""},
                                                             {"Width", number(width), ""},
                                                             {"PageControl", "\"fpgSetup\"", ""},
                                                             {"ActivePage", "0", ""}}});
    const char* steps[] = {"Schritt 1: Bauteil w\xE4hlen",
                           "Schritt 2: Ma\xDF"
                           "e",
                           "Schritt 3: Pr\xFC"
                           "fen"};
    for (int index = 0; index < 3; ++index) {
        auto page = file.InsertControlInto(wizard, {"VellumWizardControl.FolioPage",
                                                    "fpgSetup",
                                                    {{"Height", number(height), ""},
                                                     {"Index", number(index), ""},
                                                     {"Left", "0", ""},
                                                     {"TabIndex", number(tab++), ""},
                                                     {"Top", "0", ""},
                                                     {"Width", number(width), ""}}});
        file.InsertControlInto(page, {"VB.Label",
                                      "lblStep" + number(index),
                                      {{"Caption", formfile::QuoteString(steps[index]), ""},
                                       {"Height", "255", ""},
                                       {"Left", "240", ""},
                                       {"TabIndex", number(tab++), ""},
                                       {"Top", "240", ""},
                                       {"Width", "4200", ""}}});
        file.InsertControlInto(page, {"VB.TextBox",
                                      "txtStep" + number(index),
                                      {{"Height", "315", ""},
                                       {"Left", "240", ""},
                                       {"TabIndex", number(tab++), ""},
                                       {"Text", "\"\"", ""},
                                       {"Top", "720", ""},
                                       {"Width", "4200", ""}}});
    }
    return file.Write();
}

int Example(const QString& project, const QDir& out) {
    QTemporaryDir temp;
    studio::StudioWindow window(OptionsIn(temp));
    window.resize(1100, 680);
    window.show();
    Settle();
    window.StartAddIns();
    if (!window.OpenFile(project)) return 1;
    window.SelectComponent(QStringLiteral("frmWizard"));
    studio::DocumentView* view = OpenNavigator(window);
    if (!view) {
        std::fprintf(stderr, "the add-in's tool window did not open\n");
        return 1;
    }
    // Into the document, then one page on, and the first text box of that page selected.
    window.SelectComponent(QStringLiteral("frmWizard"));
    Press(*view, 2);
    SelectNamed(window, "txtName");
    int status = 0;
    // The document's own extent, without the dock's empty rest.
    const QRect extent(QPoint(0, 0), view->sizeHint() + QSize(4, 4));
    if (!Grab(*view, out.filePath(QStringLiteral("studio-navigator.png")), extent)) status = 1;
    if (!Grab(window, out.filePath(QStringLiteral("studio.png")))) status = 1;
    return status;
}

int Large(const fs::path& project, const std::string& form, int left, int top, const QDir& out) {
    QTemporaryDir temp;
    const fs::path copy = fs::path(temp.path().toStdString()) / project.parent_path().filename();
    fs::copy(project.parent_path(), copy, fs::copy_options::recursive);
    // The copy is ours to edit, whatever the originals allow.
    for (const auto& entry : fs::recursive_directory_iterator(copy))
        fs::permissions(entry.path(), fs::perms::owner_read | fs::perms::owner_write,
                        fs::perm_options::add);
    const fs::path vbp = copy / project.filename();
    fs::path formFile;
    {
        auto opened = host::files::ProjectDocument::Open(vbp);
        if (auto* component = opened->FindComponent(form)) formFile = component->file;
    }
    if (formFile.empty()) {
        std::fprintf(stderr, "no form %s in %s\n", form.c_str(), project.string().c_str());
        return 1;
    }
    formfile::WriteFileAtomically(
        formFile, WithWizard(formfile::ReadFileBytes(formFile), formFile.string(), left, top));

    studio::StudioWindow window(OptionsIn(temp));
    window.resize(1400, 900);
    window.show();
    Settle();
    window.StartAddIns();
    if (!window.OpenFile(QString::fromStdString(vbp.string()))) return 1;
    window.SelectComponent(QString::fromStdString(form));
    studio::DocumentView* view = OpenNavigator(window);
    if (!view) return 1;
    window.SelectComponent(QString::fromStdString(form));
    Press(*view, 2);  // the second page
    SelectNamed(window, "lblStep1");
    // The wizard in view.
    Settle();
    for (const auto& item : window.Surface()->Items())
        if (item.node->ControlName() == "wizSetup")
            window.SurfaceArea()->ensureVisible(item.rect.right(), item.rect.bottom(), 40, 40);
    if (!Grab(window, out.filePath(QStringLiteral("studio-large.png")))) return 1;
    // The navigator and the Pages panel below it, on the same form: the top of the right
    // dock area.
    auto* pages = window.findChild<QDockWidget*>(QStringLiteral("pagesDock"));
    auto* navigator = window.ToolWindowDock(QStringLiteral("QuireAddin"));
    if (!pages || !navigator) return 1;
    QRect area = navigator->geometry().united(pages->geometry());
    area.setHeight(std::min(area.height(), 240));
    return Grab(window, out.filePath(QStringLiteral("studio-pages.png")), area) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quire Studio"));
    if (argc != 3 && argc != 7) {
        std::fprintf(stderr, "usage: %s EXAMPLE OUTDIR [PROJECT FORM LEFT TOP]\n", argv[0]);
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[2]));
    QDir().mkpath(out.path());
    int status = Example(QString::fromLocal8Bit(argv[1]), out);
    if (argc == 7)
        status |= Large(fs::path(argv[3]), argv[4], std::atoi(argv[5]), std::atoi(argv[6]), out);
    return status;
}
