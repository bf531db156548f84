// quire-studio [FILE]: the desktop studio on a .vbp project or a form file.
#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <exception>

#include "studio/studio_window.h"

namespace {

void Name(QCoreApplication&) {
    QCoreApplication::setApplicationName(QStringLiteral("Quire Studio"));
    QCoreApplication::setOrganizationName(QStringLiteral("Quire"));
    QCoreApplication::setApplicationVersion(QStringLiteral(QUIRE_VERSION));
}

void Describe(QCommandLineParser& parser) {
    parser.setApplicationDescription(QStringLiteral("Design host for VB6 projects and forms"));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("file"),
                                 QStringLiteral("A .vbp project or a form file to open."));
}

// Whether the command line asks only for help or the version, which need no display: a
// QApplication aborts where there is none.
bool AsksForText(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        for (const char* option : {"-h", "--help", "-?", "--help-all", "-v", "--version"})
            if (std::strcmp(argv[i], option) == 0) return true;
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (AsksForText(argc, argv)) {
        QCoreApplication core(argc, argv);
        Name(core);
        QCommandLineParser parser;
        Describe(parser);
        parser.process(core);  // prints and exits
        return 0;
    }
    QApplication app(argc, argv);
    Name(app);
    QCommandLineParser parser;
    Describe(parser);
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
