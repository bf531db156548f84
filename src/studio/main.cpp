// quire-studio [FILE]: the desktop studio on a .vbp project or a form file.
#include <QApplication>
#include <QCommandLineParser>
#include <QTimer>
#include <cstdio>
#include <exception>

#include "studio/studio_window.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quire Studio"));
    QApplication::setOrganizationName(QStringLiteral("Quire"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Design host for VB6 projects and forms"));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("file"),
                                 QStringLiteral("A .vbp project or a form file to open."));
    parser.process(app);

    try {
        studio::StudioWindow window;
        window.show();
        const QStringList files = parser.positionalArguments();
        // Start-up add-ins connect once the window is up, then the file opens, as in the IDE.
        QTimer::singleShot(0, &window, [&window, files] {
            window.StartAddIns();
            if (!files.isEmpty()) window.OpenFile(files.first());
        });
        return app.exec();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "quire-studio: %s\n", error.what());
        return 1;
    }
}
