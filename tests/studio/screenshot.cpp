// Renders the studio on a project into PNG files, for the documentation:
//   quire_studio_screenshot PROJECT OUTDIR
// A fresh registry and settings file in a temporary folder keep the user's own untouched. The
// add-in module beside the executable loads at start-up; its window is opened through its
// command bar button, the wizard form is selected and the page moved on once.
#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QDockWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>
#include <cstdio>

#include "studio/document_view.h"
#include "studio/studio_window.h"

namespace {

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

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quire Studio"));
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s PROJECT OUTDIR\n", argv[0]);
        return 2;
    }
    const QString project = QString::fromLocal8Bit(argv[1]);
    const QDir out(QString::fromLocal8Bit(argv[2]));
    QTemporaryDir temp;
    QDir().mkpath(out.path());

    studio::StudioOptions options;
    options.registryPath = (temp.path() + "/registry.txt").toStdString();
    options.settingsFile = temp.path() + "/studio.ini";
    studio::StudioWindow window(options);
    window.resize(1100, 680);
    window.show();
    Settle();
    window.StartAddIns();
    if (!window.OpenFile(project)) return 1;
    window.SelectComponent(QStringLiteral("frmWizard"));

    // The add-in's button on the Standard bar opens its window.
    if (QToolBar* standard = window.CommandBarToolbar(2)) {
        for (QAction* action : standard->actions())
            if (action->text() == QStringLiteral("QuireAddin Window")) action->trigger();
    }
    int status = 0;
    if (auto* view = window.ToolWindowView(QStringLiteral("QuireAddin"))) {
        // Into the document, then one page on.
        window.SelectComponent(QStringLiteral("frmWizard"));
        if (auto* forward = qobject_cast<QAbstractButton*>(view->ControlWidget("cmdNav", 2)))
            forward->click();
        // The document's own extent, without the dock's empty rest.
        const QRect extent(QPoint(0, 0), view->sizeHint() + QSize(4, 4));
        if (!Grab(*view, out.filePath(QStringLiteral("studio-navigator.png")), extent)) status = 1;
    } else {
        std::fprintf(stderr, "the add-in's tool window did not open\n");
        status = 1;
    }
    if (!Grab(window, out.filePath(QStringLiteral("studio.png")))) status = 1;
    return status;
}
