// The file actions on a bare main window, without the studio's: what they do to the session
// and what they tell the window that composes them, in order. The window clears its undo
// steps on Reopened only, so a Save As or a refused open must not send it.
#include <QFileInfo>
#include <QMainWindow>
#include <QMenuBar>
#include <QSettings>
#include <QStatusBar>

#include "formfile/file_io.h"
#include "host/ide/ide.h"
#include "host/session/session.h"
#include "studio/file_actions.h"
#include "studio_fixture.h"

namespace {

using namespace studio_test;
using QMB = QMessageBox;

class FileActionsTest : public ::testing::Test {
  protected:
    FileActionsTest()
        : settings(QString::fromStdString((workspace.Root() / "studio.ini").string()),
                   QSettings::IniFormat),
          session(ide),
          files(window, session, boxes, settings),
          script(boxes) {
        files.AddFileEntries(*window.menuBar()->addMenu(QStringLiteral("File")));
        files.AddCodePageMenu(*window.menuBar()->addMenu(QStringLiteral("View")));
        for (auto signal : {std::pair{&studio::FileActions::Reopened, "Reopened"},
                            std::pair{&studio::FileActions::EntriesChanged, "EntriesChanged"},
                            std::pair{&studio::FileActions::Changed, "Changed"},
                            std::pair{&studio::FileActions::Saved, "Saved"}})
            QObject::connect(&files, signal.first, &window,
                             [this, name = signal.second] { told << name; });
    }
    ~FileActionsTest() override { session.Close(); }
    // What the part told the window since the last call.
    QStringList Told() { return std::exchange(told, {}); }
    QString Status() const { return window.statusBar()->currentMessage(); }
    void EditCaption() {
        session.Forms()[*session.Selected()->form].document->SetFormLine("Caption", "\"Edited\"");
    }

    Workspace workspace;
    QMainWindow window;
    QSettings settings;
    studio::QtMessageBox boxes;
    host::Ide ide;
    host::Session session;
    studio::FileActions files;
    BoxScript script;
    QStringList told;
};

TEST_F(FileActionsTest, EachCommandTellsTheWindowWhatChangedInOrder) {
    const QString project = QString::fromStdString(workspace.Project().string());
    const QStringList reopened = {"Reopened", "EntriesChanged", "Changed"};

    // A file that cannot be read changes nothing and says so in a box.
    script.Queue({QMB::Ok});
    EXPECT_FALSE(files.OpenFile(project + QStringLiteral(".missing")));
    EXPECT_EQ(Told(), QStringList());
    ASSERT_EQ(script.Seen().size(), 1u);
    EXPECT_EQ(script.Seen()[0].icon, QMB::Critical);
    script.Clear();
    EXPECT_FALSE(session.IsOpen());

    // Opened with its first form selected, and kept among the recent files.
    ASSERT_TRUE(files.OpenFile(project));
    EXPECT_EQ(Told(), reopened);
    EXPECT_EQ(session.Selected()->name, "frmAbout");
    EXPECT_EQ(Status(), QStringLiteral("Opened Wizard.vbp"));
    EXPECT_EQ(files.RecentFiles(), QStringList{QFileInfo(project).absoluteFilePath()});

    EXPECT_TRUE(files.Save());
    EXPECT_EQ(Told(), QStringList{"Saved"});
    EXPECT_EQ(Status(), QStringLiteral("Nothing to save"));

    // Edits are kept when the question before dropping them is cancelled.
    EditCaption();
    script.Queue({QMB::Cancel});
    EXPECT_FALSE(files.OpenFile(project));
    EXPECT_EQ(Told(), QStringList());
    EXPECT_TRUE(session.HasChanges());

    // A form changed on disk: Reload reads the project again and drops the edits.
    formfile::WriteFileAtomically(workspace.File("frmAbout.frm"),
                                  workspace.Read("frmAbout.frm") + "\r\n");
    script.Queue({QMB::Discard});
    EXPECT_FALSE(files.Save());
    EXPECT_EQ(Told(), reopened);
    EXPECT_FALSE(session.HasChanges());
    EXPECT_EQ(session.Selected()->name, "frmAbout");
    EXPECT_EQ(Status(), QStringLiteral("Reloaded Wizard.vbp"));

    // Save As moves the form; the session is the same one, so the undo steps stay.
    EditCaption();
    const QString copy = QString::fromStdString(workspace.File("frmCopy.frm").string());
    files.SetSaveAsChooser([&](const QString&) { return copy; });
    ASSERT_TRUE(files.SaveAs());
    EXPECT_EQ(Told(), (QStringList{"EntriesChanged", "Changed"}));
    EXPECT_EQ(session.Forms()[*session.Selected()->form].file.filename(), "frmCopy.frm");
    EXPECT_EQ(Status(), QStringLiteral("Saved frmCopy.frm"));
    EXPECT_TRUE(script.Exhausted());
}

}  // namespace
