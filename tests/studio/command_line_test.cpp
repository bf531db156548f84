// quire-studio's command line: help and the version are answered where there is no display.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>

#include "studio_fixture.h"

namespace {

// Runs the built quire-studio once for each spelling of its version and help options, without the
// display variables, and checks that it exits normally with code 0, prints the expected text and
// leaves standard error empty.
TEST(StudioCommandLine, HelpAndVersionNeedNoDisplay) {
    studio_test::App();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // An inherited QT_QPA_PLATFORM such as offscreen would let the child run without a display and
    // hide the dependence tested for.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    struct Case {
        const char* option;
        const char* printed;
    } cases[] = {
        {"--version", "Quire Studio "},
        {"-v", "Quire Studio "},
        {"--help", "A .vbp project or a form file to open."},
        {"-h", "-v, --version"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.option);
        QProcess studio;
        studio.setProcessEnvironment(environment);
        studio.start(QStringLiteral(QUIRE_BIN_DIR "/quire-studio"),
                     {QString::fromLatin1(c.option)});
        // False when the child fails to start or runs past 20 seconds; its exit code would mean
        // nothing then.
        ASSERT_TRUE(studio.waitForFinished(20000));
        EXPECT_EQ(studio.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(studio.exitCode(), 0);
        const QString out = QString::fromUtf8(studio.readAllStandardOutput());
        EXPECT_TRUE(out.contains(QString::fromLatin1(c.printed))) << out.toStdString();
        EXPECT_EQ(studio.readAllStandardError(), QByteArray());
    }
}

}  // namespace
