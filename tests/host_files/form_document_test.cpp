// Real files in and out of the designer: open and save without edits gives the same bytes;
// edits made through the object model's interfaces change only their lines.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "formfile/file_io.h"
#include "host/files/project_document.h"
#include "host/files/text_codec.h"
#include "host/files/unified_diff.h"
#include "platform/services.h"
#include "support/fake_services.h"
#include "support/outside_writes.h"

namespace fs = std::filesystem;
using host::files::FormDocument;
using host::files::ProjectDocument;
using platform::Ref;
using platform::Variant;
using platform::VBControl;

namespace {

const fs::path kData = fs::path(QUIRE_SOURCE_DIR) / "tests" / "host_files" / "data";

std::string Bytes(const fs::path& path) {
    return formfile::ReadFileBytes(path);
}

// A private copy of the test project for each test.
class HostFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = fs::temp_directory_path() /
               (std::string("quire_host_files_") + info->name() + "_" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::copy(kData, dir_, fs::copy_options::recursive);
        form_ = dir_ / "Forms" / "frmSetup.frm";
        original_ = Bytes(form_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::unique_ptr<ProjectDocument> OpenProject() {
        return ProjectDocument::Open(dir_ / "Wizard.vbp");
    }

    fs::path dir_;
    fs::path form_;
    std::string original_;
};

Ref<VBControl> Item(FormDocument& doc, const char* name, Variant index = Variant()) {
    return doc.GetDesigner()->Controls()->Item(Variant(name), index);
}

void Set(const Ref<VBControl>& control, const char* property, Variant value) {
    control->GetProperties()->Item(property)->SetValue(value);
}

TEST_F(HostFiles, ProjectOpensWithItsComponents) {
    auto project = OpenProject();
    EXPECT_EQ(project->Name(), "Wizard");
    auto& components = project->Components();
    ASSERT_EQ(components.size(), 3u);
    EXPECT_EQ(components[0].name, "frmSetup");
    EXPECT_EQ(components[0].file, dir_ / "Forms" / "frmSetup.frm");  // found without case
    ASSERT_NE(components[0].form, nullptr);
    EXPECT_EQ(components[1].name, "modMain");
    EXPECT_EQ(components[1].form, nullptr);  // modules have no designer
    EXPECT_EQ(components[2].form, nullptr);

    // The designer holds the controls in file order with typed values and their blocks.
    FormDocument& doc = *components[0].form;
    std::vector<std::string> seen;
    doc.GetDesigner()->ForEachControl([&](const host::ControlNode& c, int depth) {
        seen.push_back(std::to_string(depth) + c.ControlName() +
                       (c.ArrayIndex() ? "(" + std::to_string(*c.ArrayIndex()) + ")" : ""));
        const formfile::Node* block =
            doc.File().FindControl(static_cast<std::uint32_t>(c.SourceId()));
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(block->Name(), c.ControlName());
    });
    EXPECT_EQ(seen, (std::vector<std::string>{"0wizMain", "1fpgPage(2)", "2lblDone", "1fpgPage(1)",
                                              "2txtName", "0cmdNext", "0mnuFile", "1mnuFileExit"}));
    auto wiz = Item(doc, "wizMain");
    Variant left = wiz->GetProperties()->Item("Left")->Value();
    EXPECT_EQ(left.Type(), platform::VarType::Long);
    EXPECT_EQ(left.ToLong(), 120);
    Variant pageControl = wiz->GetProperties()->Item("PageControl")->Value();
    EXPECT_EQ(pageControl.Type(), platform::VarType::String);
    EXPECT_EQ(pageControl.ToString(), "fpgPage");
    EXPECT_EQ(Item(doc, "lblDone")->GetProperties()->Item("Caption")->Value().ToString(),
              "$\"frmSetup.frx\":0AF2");
    EXPECT_EQ(Item(doc, "cmdNext")->GetProperties()->Item("Enabled")->Value().ToLong(), -1);
}

// VB opens a project whose component is missing after naming it; so does the host, and the
// project file is never rewritten for it.
TEST_F(HostFiles, ProjectWithAMissingComponentOpensWithAWarning) {
    const std::string vbp = Bytes(dir_ / "Wizard.vbp");
    fs::remove(dir_ / "clsStep.cls");
    fs::remove(dir_ / "modMain.bas");
    auto project = OpenProject();
    std::vector<std::string> warnings;
    for (const auto& w : project->Warnings()) warnings.push_back(w.what());
    EXPECT_EQ(warnings, (std::vector<std::string>{
                            (dir_ / "Wizard.vbp").string() + ":5: no such file 'modMain.bas'",
                            (dir_ / "Wizard.vbp").string() + ":6: no such file 'clsStep.cls'"}));
    ASSERT_EQ(project->Components().size(), 1u);
    ASSERT_NE(project->FindComponent("FRMSETUP"), nullptr);
    Set(Item(*project->Components()[0].form, "cmdNext"), "Caption", Variant("Go"));
    EXPECT_EQ(project->Save(), std::vector<fs::path>{form_});
    EXPECT_NE(Bytes(form_).find("\"Go\""), std::string::npos);
    EXPECT_EQ(Bytes(dir_ / "Wizard.vbp"), vbp);
    EXPECT_FALSE(fs::exists(dir_ / "clsStep.cls"));
}

// A project parsed from a string stands for its path: its components are found from that
// path's folder and opened from disk, the file at the path itself is never read, and what is
// left out is named with the path and the string's line.
TEST_F(HostFiles, AProjectFromBytesFindsItsComponentsBesideItsPath) {
    const fs::path path = dir_ / "Unsaved.vbp";
    const std::string bytes =
        "Type=Exe\r\nForm=forms\\frmsetup.frm\r\nUserControl=ctlGone.ctl\r\n"
        "Module=modMain; modMain.bas\r\nName=\"Drafted\"\r\n";
    auto project = ProjectDocument::FromBytes(bytes, path);
    EXPECT_EQ(project->Path(), path);
    EXPECT_EQ(project->Name(), "Drafted");
    ASSERT_NE(project->ProjectFile(), nullptr);
    EXPECT_EQ(project->ProjectFile()->Write(), bytes);
    ASSERT_EQ(project->Components().size(), 2u);
    const auto& form = project->Components()[0];
    EXPECT_EQ(form.kind, formfile::ComponentKind::Form);
    EXPECT_EQ(form.file, form_);
    ASSERT_NE(form.form, nullptr);
    EXPECT_EQ(form.name, "frmSetup");
    EXPECT_EQ(form.form->Bytes(), original_);
    EXPECT_EQ(project->Components()[1].name, "modMain");
    std::vector<std::string> warnings;
    for (const auto& w : project->Warnings()) warnings.push_back(w.what());
    EXPECT_EQ(warnings, std::vector<std::string>{path.string() + ":3: no such file 'ctlGone.ctl'"});
    EXPECT_FALSE(fs::exists(path));

    // A form file's bytes make a project of that one component, of the kind its extension
    // names; bytes it cannot read are named with the path and line.
    auto single = ProjectDocument::FromBytes(original_, dir_ / "ctlSetup.ctl");
    EXPECT_EQ(single->ProjectFile(), nullptr);
    ASSERT_EQ(single->Components().size(), 1u);
    EXPECT_EQ(single->Components()[0].kind, formfile::ComponentKind::UserControl);
    EXPECT_EQ(single->Components()[0].name, "frmSetup");
    EXPECT_EQ(single->Components()[0].form->Bytes(), original_);
    std::string refused;
    try {
        ProjectDocument::FromBytes("VERSION 5.00\r\nBegin VB.Form frmBroken\r\n", form_);
    } catch (const formfile::Error& e) {
        refused = e.what();
    }
    EXPECT_EQ(refused,
              form_.string() + ":2: 'Begin' never closed: expected 'End' before end of file");
}

// Component names match as VB identifiers: ASCII letters without case, a double-byte
// character only itself (in GBK, 0xC4 0x41 and 0xC4 0x61 are two characters).
TEST_F(HostFiles, ComponentNamesFoldNoTrailByte) {
    std::string text = original_;
    text.replace(text.find("Begin VB.Form frmSetup"), 22, "Begin VB.Form frm\xc4\x41");
    std::ofstream(form_, std::ios::binary | std::ios::trunc) << text;
    auto project =
        ProjectDocument::Open(dir_ / "Wizard.vbp", {formfile::CodePage::ChineseSimplified});
    EXPECT_NE(project->FindComponent("FRM\xc4\x41"), nullptr);
    EXPECT_EQ(project->FindComponent("frm\xc4\x61"), nullptr);
}

TEST_F(HostFiles, SaveWithoutEditsWritesNothing) {
    auto project = OpenProject();
    std::string vbp = Bytes(dir_ / "Wizard.vbp");
    std::string frx = Bytes(dir_ / "Forms" / "frmSetup.frx");
    EXPECT_EQ(project->Diff(), "");
    EXPECT_TRUE(project->Save().empty());
    EXPECT_EQ(Bytes(form_), original_);
    EXPECT_EQ(Bytes(dir_ / "Wizard.vbp"), vbp);
    EXPECT_EQ(Bytes(dir_ / "Forms" / "frmSetup.frx"), frx);
}

struct EditCase {
    const char* what;
    std::function<void(FormDocument&)> edit;
    std::string diff;  // what the dry run shows, and the save writes
};

TEST_F(HostFiles, EditsThroughTheModelChangeOnlyTheirLines) {
    const EditCase cases[] = {
        {"a string, a Boolean and a number",
         [](FormDocument& doc) {
             Set(Item(doc, "cmdNext"), "Caption", Variant("&Weiter >"));
             Set(Item(doc, "cmdNext"), "Enabled", Variant(false));
             Set(Item(doc, "wizMain"), "ActivePage", Variant(std::int32_t{2}));
         },
         "--- a/frmSetup.frm\n+++ b/frmSetup.frm\n"
         "@@ -22,7 +22,7 @@\n"
         "       _ExtentY        =   7011\n"
         "       _Version        =   65536\n"
         "       PageControl     =   \"fpgPage\"\n"
         "-      ActivePage      =   1\n"
         "+      ActivePage      =   2\n"
         "       Begin VellumWizardControl.FolioPage fpgPage \n"
         "          Height          =   3975\n"
         "          Index           =   2\n"
         "@@ -70,8 +70,8 @@\n"
         "       End\n"
         "    End\n"
         "    Begin VB.CommandButton cmdNext \n"
         "-      Caption         =   \"&Next >\"\n"
         "-      Enabled         =   -1  'True\n"
         "+      Caption         =   \"&Weiter >\"\n"
         "+      Enabled         =   0   'False\n"
         "       Height          =   375\n"
         "       Left            =   5160\n"
         "       TabIndex        =   5\n"},
        {"pages swap their indexes through a parked index",
         [](FormDocument& doc) {
             auto two = Item(doc, "fpgPage", Variant(std::int32_t{2}));
             auto one = Item(doc, "fpgPage", Variant(std::int32_t{1}));
             Set(two, "Index", Variant(std::int32_t{99}));
             Set(one, "Index", Variant(std::int32_t{2}));
             Set(two, "Index", Variant(std::int32_t{1}));
         },
         "--- a/frmSetup.frm\n+++ b/frmSetup.frm\n"
         "@@ -25,7 +25,7 @@\n"
         "       ActivePage      =   1\n"
         "       Begin VellumWizardControl.FolioPage fpgPage \n"
         "          Height          =   3975\n"
         "-         Index           =   2\n"
         "+         Index           =   1\n"
         "          Left            =   -75000\n"
         "          TabIndex        =   3\n"
         "          Top             =   0\n"
         "@@ -43,7 +43,7 @@\n"
         "       End\n"
         "       Begin VellumWizardControl.FolioPage fpgPage \n"
         "          Height          =   3975\n"
         "-         Index           =   1\n"
         "+         Index           =   2\n"
         "          Left            =   0\n"
         "          TabIndex        =   1\n"
         "          Top             =   0\n"},
        {"a renamed control",
         [](FormDocument& doc) { Set(Item(doc, "cmdNext"), "Name", Variant("cmdForward")); },
         "--- a/frmSetup.frm\n+++ b/frmSetup.frm\n"
         "@@ -69,7 +69,7 @@\n"
         "          End\n"
         "       End\n"
         "    End\n"
         "-   Begin VB.CommandButton cmdNext \n"
         "+   Begin VB.CommandButton cmdForward \n"
         "       Caption         =   \"&Next >\"\n"
         "       Enabled         =   -1  'True\n"
         "       Height          =   375\n"},
    };
    for (const EditCase& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(form_);
        std::ofstream(form_, std::ios::binary) << original_;
        auto doc = FormDocument::Open(form_);
        c.edit(*doc);
        std::string diff = doc->Diff();
        EXPECT_EQ(diff, c.diff);
        EXPECT_EQ(Bytes(form_), original_);  // a dry run writes nothing
        EXPECT_TRUE(doc->Save());
        std::string saved = Bytes(form_);
        EXPECT_EQ(host::files::UnifiedDiff(original_, saved, "frmSetup.frm"), diff);
        // The saved state is the new base: nothing more to write, and it reads back clean.
        EXPECT_EQ(doc->Diff(), "");
        EXPECT_FALSE(doc->Save());
        EXPECT_FALSE(FormDocument::Open(form_)->HasChanges());
    }
}

// Only values that differ from the file's lines, or from the class default where the file
// has no line, are written: a value written back is no edit.
TEST_F(HostFiles, ValuesWrittenBackWriteNothing) {
    auto doc = FormDocument::Open(form_);
    auto next = Item(*doc, "cmdNext");
    Set(next, "Caption", Variant("&Weiter >"));
    Set(next, "Caption", Variant("&Next >"));
    Set(next, "Visible", Variant(false));  // no line: the class default holds
    Set(next, "Visible", Variant(true));
    Set(Item(*doc, "wizMain"), "ActivePage", Variant(std::int32_t{1}));
    EXPECT_EQ(doc->Diff(), "");
    EXPECT_FALSE(doc->Save());
    EXPECT_EQ(Bytes(form_), original_);

    Set(next, "Visible", Variant(false));
    EXPECT_EQ(doc->Diff(),
              "--- a/frmSetup.frm\n+++ b/frmSetup.frm\n"
              "@@ -76,6 +76,7 @@\n"
              "       Left            =   5160\n"
              "       TabIndex        =   5\n"
              "       Top             =   4320\n"
              "+      Visible         =   0   'False\n"
              "       Width           =   1215\n"
              "    End\n"
              "    Begin VB.Menu mnuFile \n");
}

TEST_F(HostFiles, AddedAndRemovedControlsBecomeBlocks) {
    auto doc = FormDocument::Open(form_);
    auto controls = doc->GetDesigner()->Controls();
    auto page = Item(*doc, "fpgPage", Variant(std::int32_t{1}));
    auto added = controls->Add(host::kPageProgId, page, false);
    Set(added, "Name", Variant("fpgPage"));
    controls->Remove(Item(*doc, "txtName"));
    controls->Remove(Item(*doc, "mnuFileExit"));
    ASSERT_TRUE(doc->Save());

    // The new page sits right after its relative, as VB writes a page; the removed blocks
    // are gone with what they held; nothing else moved.
    auto reread = FormDocument::Open(form_);
    const formfile::FormFile& file = reread->File();
    const formfile::Node* newPage = file.FindControl("fpgPage", 3);
    ASSERT_NE(newPage, nullptr);
    const auto& siblings = newPage->Parent()->Children();
    auto at = std::find_if(siblings.begin(), siblings.end(),
                           [&](const auto& n) { return n.get() == newPage; });
    ASSERT_NE(at, siblings.begin());
    EXPECT_EQ((*(at - 1))->Name(), "fpgPage");
    EXPECT_EQ((*(at - 1))->Index(), 1);
    EXPECT_EQ(newPage->Head().text, "      Begin VellumWizardControl.FolioPage fpgPage ");
    EXPECT_EQ(newPage->Tail().text, "      End");
    EXPECT_EQ(file.FindControl("txtName"), nullptr);
    EXPECT_EQ(file.FindControl("mnuFileExit"), nullptr);
    EXPECT_EQ(Bytes(form_).find("Tahoma"), std::string::npos);
    // The code section and the header are untouched.
    std::string saved = Bytes(form_);
    EXPECT_EQ(saved.substr(saved.find("\nEnd\nAttribute")),
              original_.substr(original_.find("\nEnd\nAttribute")));
    EXPECT_EQ(saved.substr(0, 200), original_.substr(0, 200));

    // The designer now knows the new block: a later edit of it is a one-line change.
    Set(Item(*doc, "fpgPage", Variant(std::int32_t{3})), "Top", Variant(std::int32_t{10}));
    std::vector<std::string> changed;
    std::istringstream lines(doc->Diff());
    for (std::string line; std::getline(lines, line);)
        if ((line[0] == '+' || line[0] == '-') && line.rfind("+++", 0) && line.rfind("---", 0))
            changed.push_back(line);
    EXPECT_EQ(changed, (std::vector<std::string>{"-         Top             =   0",
                                                 "+         Top             =   10"}));
}

TEST_F(HostFiles, SaveRefusesAFileChangedOnDisk) {
    auto doc = FormDocument::Open(form_);
    Set(Item(*doc, "cmdNext"), "Caption", Variant("Go"));
    std::string theirs = original_ + "' edited elsewhere\n";
    std::ofstream(form_, std::ios::binary | std::ios::trunc) << theirs;
    try {
        doc->Save();
        ADD_FAILURE() << "saved over a changed file";
    } catch (const formfile::Error& e) {
        EXPECT_EQ(std::string(e.what()),
                  form_.string() + ": changed on disk since it was read; not overwritten");
    }
    EXPECT_EQ(Bytes(form_), theirs);
    // The project refuses as a whole, before writing any file.
    auto project = OpenProject();
    Set(Item(*project->Components()[0].form, "cmdNext"), "Caption", Variant("Go"));
    std::ofstream(form_, std::ios::binary | std::ios::app) << "' and again\n";
    EXPECT_EQ(project->Diff().substr(0, 50),
              "--- a/Forms/frmSetup.frm\n+++ b/Forms/frmSetup.frm\n");
    EXPECT_THROW(project->Save(), formfile::Error);
    EXPECT_EQ(Bytes(form_), theirs + "' and again\n");
}

// A form whose file has settled is read once, as it opens: the checks of a save, the
// project's and the last one before the file is replaced, look at what the system says of the
// file. An outside write that keeps the size and puts the times back still stops the save.
TEST_F(HostFiles, ASettledFormIsReadOnlyAsItOpens) {
    const fs::path copy = dir_ / "Forms" / "frmCopy.frm";
    fs::copy_file(form_, copy);
    testing_support::WaitUntilSettled();
    auto project = OpenProject();
    auto doc = FormDocument::Open(copy);

    testing_support::ReadWatch watch(form_);
    ASSERT_TRUE(watch.Watching());
    Set(Item(*project->Components()[0].form, "cmdNext"), "Caption", Variant("Go"));
    EXPECT_EQ(project->Save(), std::vector<fs::path>{form_});
    EXPECT_FALSE(watch.Read()) << "a save read the form again";
    EXPECT_NE(Bytes(form_).find("\"Go\""), std::string::npos);

    const std::size_t at = original_.find("Caption");
    ASSERT_NE(at, std::string::npos);
    ASSERT_TRUE(testing_support::WriteKeepingTimes(copy, static_cast<off_t>(at), 'c'));
    const std::string theirs = Bytes(copy);
    Set(Item(*doc, "cmdNext"), "Caption", Variant("Go"));
    EXPECT_TRUE(doc->ChangedOnDisk());
    EXPECT_THROW(doc->Save(), formfile::Error);
    EXPECT_EQ(Bytes(copy), theirs);
}

// What a save wrote is the base of the next save and of the changed-on-disk check.
TEST_F(HostFiles, ASavedFileIsTheBaseOfTheNextSave) {
    auto doc = FormDocument::Open(form_);
    Set(Item(*doc, "cmdNext"), "Caption", Variant("Go"));
    ASSERT_TRUE(doc->Save());
    Set(Item(*doc, "cmdNext"), "Caption", Variant("Again"));
    ASSERT_TRUE(doc->Save());
    EXPECT_NE(Bytes(form_).find("\"Again\""), std::string::npos);
    EXPECT_EQ(doc->Bytes(), Bytes(form_));
    EXPECT_FALSE(doc->ChangedOnDisk());

    Set(Item(*doc, "cmdNext"), "Caption", Variant("Third"));
    ASSERT_TRUE(doc->Save());
    std::ofstream(form_, std::ios::binary | std::ios::app) << "' edited elsewhere\n";
    EXPECT_TRUE(doc->ChangedOnDisk());
    Set(Item(*doc, "cmdNext"), "Caption", Variant("Fourth"));
    EXPECT_THROW(doc->Save(), formfile::Error);
}

// A project refuses a save for a form it would write, and only for such a form: one whose
// edits were all written back writes nothing and stops nothing, read-only or changed on disk.
TEST_F(HostFiles, AProjectRefusesOnlyForAFormItWouldWrite) {
    const struct {
        const char* what;
        const char* caption;  // written to cmdNext, after "Go"
        std::function<void()> spoil;
        std::string refusal;  // "" when the save goes through, writing nothing
    } cases[] = {
        {"read-only, written back", "&Next >", [&] { ::chmod(form_.c_str(), 0444); }, ""},
        {"read-only, edited", "Go", [&] { ::chmod(form_.c_str(), 0444); },
         form_.string() + ": read-only; not saved"},
        {"changed on disk, written back", "&Next >",
         [&] { std::ofstream(form_, std::ios::binary | std::ios::app) << "' theirs\n"; }, ""},
        {"changed on disk, edited", "Go",
         [&] { std::ofstream(form_, std::ios::binary | std::ios::app) << "' theirs\n"; },
         form_.string() + ": changed on disk since it was read; not overwritten"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ::chmod(form_.c_str(), 0644);
        std::ofstream(form_, std::ios::binary | std::ios::trunc) << original_;
        auto project = OpenProject();
        FormDocument& doc = *project->Components()[0].form;
        Set(Item(doc, "cmdNext"), "Caption", Variant("Go"));
        Set(Item(doc, "cmdNext"), "Caption", Variant(c.caption));
        c.spoil();
        const std::string before = Bytes(form_);
        std::string refusal;
        try {
            EXPECT_TRUE(project->Save().empty());
        } catch (const formfile::Error& e) {
            refusal = e.what();
        }
        EXPECT_EQ(refusal, c.refusal);
        EXPECT_EQ(Bytes(form_), before);
    }
    ::chmod(form_.c_str(), 0644);
}

// A refused save leaves the document as it was: the same pending edits, and every control
// still on its own block, those added and saved before included.
TEST_F(HostFiles, ARefusedSaveKeepsTheDocumentAsItWas) {
    auto doc = FormDocument::Open(form_);
    auto controls = doc->GetDesigner()->Controls();
    auto added =
        controls->Add(host::kPageProgId, Item(*doc, "fpgPage", Variant(std::int32_t{1})), false);
    Set(added, "Name", Variant("fpgPage"));
    controls->Remove(Item(*doc, "txtName"));
    ASSERT_TRUE(doc->Save());
    const std::string saved = Bytes(form_);

    Set(added, "Top", Variant(std::int32_t{10}));
    Set(Item(*doc, "cmdNext"), "Caption", Variant("Go"));
    const std::string diff = doc->Diff();
    ASSERT_NE(diff, "");
    std::ofstream(form_, std::ios::binary | std::ios::app) << "' edited elsewhere\n";
    EXPECT_THROW(doc->Save(), formfile::Error);

    EXPECT_EQ(doc->Diff(), diff);
    EXPECT_TRUE(doc->Pending().added.empty());  // the saved page still has its block
    std::ofstream(form_, std::ios::binary | std::ios::trunc) << saved;
    ASSERT_TRUE(doc->Save());
    EXPECT_EQ(host::files::UnifiedDiff(saved, Bytes(form_), "frmSetup.frm"), diff);
    EXPECT_FALSE(doc->Save());
}

TEST_F(HostFiles, ADocumentFromBytesStandsForItsPathWithThoseBytesAsItsBase) {
    // The bytes of an earlier state, given for the file that now holds others.
    auto doc = FormDocument::Open(form_);
    Set(Item(*doc, "cmdNext"), "Caption", Variant("Go"));
    const std::string earlier = doc->PendingBytes();
    auto restored = FormDocument::FromBytes(earlier, form_);
    EXPECT_EQ(restored->Path(), form_);
    EXPECT_EQ(restored->PendingBytes(), earlier);
    EXPECT_FALSE(restored->HasChanges());
    EXPECT_EQ(host::StringPropertyOf(*restored->GetDesigner()->NodeOf(Item(*restored, "cmdNext")),
                                     "Caption"),
              "Go");
    // The file still holds what was read: a save would overwrite another state, and is refused.
    EXPECT_TRUE(restored->ChangedOnDisk());
    Set(Item(*restored, "cmdNext"), "Caption", Variant("Went"));
    EXPECT_THROW(restored->Save(), formfile::Error);
    EXPECT_EQ(Bytes(form_), original_);
    // Bytes it cannot read are named with the path and line.
    try {
        FormDocument::FromBytes("VERSION 5.00\r\nBegin VB.Form frmBroken\r\n", form_);
        ADD_FAILURE() << "read a form without its End";
    } catch (const formfile::Error& e) {
        EXPECT_EQ(e.File(), form_.string());
        EXPECT_GT(e.LineNumber(), 0);
    }
}

// The forms' code page is the one the designer and the add-in compare names under: in 932
// 0x83 0x41 and 0x83 0x61 (\203A, \203a) are two katakana, so two controls, but one name
// twice in 1252.
TEST_F(HostFiles, OpeningAFormPutsItsCodePageInForceForNames) {
    testing_support::ScopedAnsiCodePage restored(platform::AnsiCodePage());
    const std::string bytes =
        "VERSION 5.00\r\nBegin VB.Form frmNames\r\n"
        "   Begin VB.TextBox \203A\r\n   End\r\n"
        "   Begin VB.TextBox \203a\r\n   End\r\n"
        "End\r\n";
    auto doc = FormDocument::FromBytes(bytes, form_, {formfile::CodePage::Japanese});
    EXPECT_EQ(platform::AnsiCodePage(), 932);
    auto controls = doc->GetDesigner()->Controls();
    EXPECT_EQ(controls->Count(), 2);
    EXPECT_NE(Item(*doc, "\203A"), Item(*doc, "\203a"));

    EXPECT_THROW(FormDocument::FromBytes(bytes, form_, {formfile::CodePage::Windows1252}),
                 formfile::Error);
    EXPECT_EQ(platform::AnsiCodePage(), 1252);
}

// The file readers keep their own lead-byte table (they build without the platform layer):
// it must say what the platform's says, or a name would be scanned one way and compared
// another.
TEST(CodePages, FileReadersAndPlatformAgreeOnLeadBytes) {
    for (formfile::CodePage codePage : host::files::KnownCodePages())
        for (int byte = 0; byte < 256; ++byte) {
            const auto b = static_cast<unsigned char>(byte);
            ASSERT_EQ(formfile::IsLeadByte(codePage, b),
                      platform::IsLeadByte(static_cast<int>(codePage), b))
                << static_cast<int>(codePage) << " byte " << byte;
        }
}

TEST_F(HostFiles, SaveKeepsPermissionsAndLeavesNoTemporaryFile) {
    fs::permissions(form_, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    auto project = OpenProject();
    Set(Item(*project->Components()[0].form, "cmdNext"), "Caption", Variant("Go"));
    auto written = project->Save();
    ASSERT_EQ(written, std::vector<fs::path>{form_});
    EXPECT_EQ(fs::status(form_).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_ / "Forms"))
        names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"frmSetup.frm", "frmSetup.frx"}));
}

// A save keeps what it replaces: the owner, the group and the mode, and a symbolic link stays
// a link to the file that takes the new bytes. A file its owner may not write is never
// replaced, even by root or through a folder anyone may write.
TEST_F(HostFiles, SaveRefusesReadOnlyFilesAndKeepsOwnerModeAndLinks) {
    auto edit = [&](const fs::path& path, const char* caption = "Go") {
        auto doc = FormDocument::Open(path);
        Set(Item(*doc, "cmdNext"), "Caption", Variant(caption));
        return doc;
    };
    auto refusal = [&](FormDocument& doc) -> std::string {
        try {
            doc.Save();
        } catch (const formfile::Error& e) {
            return e.what();
        }
        return "saved";
    };
    auto entries = [&] {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir_ / "Forms"))
            names.push_back(e.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    };
    const std::vector<std::string> kForms{"frmSetup.frm", "frmSetup.frx"};

    for (mode_t mode : {0444, 0464, 0466, 0000}) {
        SCOPED_TRACE(mode);
        auto doc = edit(form_);
        ::chmod(form_.c_str(), mode);
        EXPECT_EQ(refusal(*doc), form_.string() + ": read-only; not saved");
        ::chmod(form_.c_str(), 0644);
        EXPECT_EQ(Bytes(form_), original_);
        EXPECT_EQ(entries(), kForms);
    }
    {
        // The project refuses before it writes any of its files.
        auto project = OpenProject();
        Set(Item(*project->Components()[0].form, "cmdNext"), "Caption", Variant("Go"));
        ::chmod(form_.c_str(), 0440);
        EXPECT_THROW(project->Save(), formfile::Error);
        ::chmod(form_.c_str(), 0644);
        EXPECT_EQ(Bytes(form_), original_);
    }
    {
        // A link in another folder, relative, to a link to the form.
        fs::create_directory(dir_ / "links");
        fs::create_symlink("../Forms/frmSetup.frm", dir_ / "links" / "inner.frm");
        fs::create_symlink("inner.frm", dir_ / "links" / "outer.frm");
        auto doc = edit(dir_ / "links" / "outer.frm");
        EXPECT_TRUE(doc->Save());
        EXPECT_TRUE(fs::is_symlink(dir_ / "links" / "outer.frm"));
        EXPECT_EQ(fs::read_symlink(dir_ / "links" / "inner.frm"), "../Forms/frmSetup.frm");
        EXPECT_NE(Bytes(form_).find("\"Go\""), std::string::npos);
        EXPECT_EQ(entries(), kForms);
        EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / "links"), fs::directory_iterator()),
                  2);
        // A link to a read-only file is refused like the file.
        auto again = edit(dir_ / "links" / "outer.frm", "Again");
        ::chmod(form_.c_str(), 0444);
        EXPECT_EQ(refusal(*again),
                  (dir_ / "links" / "outer.frm").string() + ": read-only; not saved");
        ::chmod(form_.c_str(), 0644);
    }
    {
        // A loop is named as one, when opening and when it appears before a save.
        auto doc = edit(form_, "Loop");
        fs::remove(form_);
        fs::create_symlink("loop.frm", form_);
        fs::create_symlink("frmSetup.frm", dir_ / "Forms" / "loop.frm");
        EXPECT_EQ(refusal(*doc), form_.string() + ": symbolic link loop");
        try {
            FormDocument::Open(form_);
            ADD_FAILURE() << "opened a loop";
        } catch (const formfile::Error& e) {
            EXPECT_EQ(std::string(e.what()), form_.string() + ": symbolic link loop");
        }
        fs::remove(form_);
        fs::remove(dir_ / "Forms" / "loop.frm");
        std::ofstream(form_, std::ios::binary) << original_;
    }
    if (::geteuid() == 0) {
        // Root writes the temporary file as its own; the save gives it back to the owner.
        ASSERT_EQ(::chown(form_.c_str(), 4321, 8765), 0);
        ::chmod(form_.c_str(), 0640);
        auto doc = edit(form_);
        EXPECT_TRUE(doc->Save());
        struct stat st {};
        ASSERT_EQ(::stat(form_.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, 4321u);
        EXPECT_EQ(st.st_gid, 8765u);
        EXPECT_EQ(st.st_mode & 07777, 0640u);
        EXPECT_NE(Bytes(form_).find("\"Go\""), std::string::npos);
    }
}

TEST_F(HostFiles, FilesThatCannotBeOpenedAreNamedWithTheirLine) {
    struct Case {
        const char* what;
        std::function<void()> damage;
        std::string error;  // after the folder
    } cases[] = {
        {"a form the reader refuses",
         [&] {
             std::string text = original_;
             text.replace(text.find("   Caption         =   \"Setup\""), 30,
                          "   Caption \"Setup\"");
             std::ofstream(form_, std::ios::binary | std::ios::trunc) << text;
         },
         "Forms/frmSetup.frm:5: expected '=' after property name 'Caption'"},
        {"two controls of one name that are no array",
         [&] {
             std::string text = original_;
             text.replace(text.find("cmdNext \n"), 7, "lblDone");
             std::ofstream(form_, std::ios::binary | std::ios::trunc) << text;
         },
         "Forms/frmSetup.frm:72: control 'lblDone' refused: "},
        // Refused by its size alone: the sparse file is never read.
        {"a form larger than any form",
         [&] { fs::resize_file(form_, formfile::kMaxFormBytes + 1); },
         "Forms/frmSetup.frm: too large for a form: 67108865 bytes, at most 67108864 (64 MiB)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        c.damage();
        try {
            OpenProject();
            ADD_FAILURE() << "opened";
        } catch (const formfile::Error& e) {
            std::string what = e.what();
            std::string prefix = dir_.string() + "/";
            ASSERT_EQ(what.rfind(prefix, 0), 0u) << what;
            EXPECT_EQ(what.substr(prefix.size(), c.error.size()), c.error);
        }
    }
}

// Every real project and form of the corpus opens and saves back unchanged.
TEST(HostFilesCorpus, OpenAndSaveWithoutEditsChangesNothing) {
    fs::path corpus = std::getenv("QUIRE_CORPUS") ? fs::path(std::getenv("QUIRE_CORPUS"))
                                                  : fs::path(QUIRE_SOURCE_DIR "/../shared/corpus");
    if (!fs::is_directory(corpus)) GTEST_SKIP() << "no corpus at " << corpus;
    int projects = 0, forms = 0;
    for (const auto& entry : fs::recursive_directory_iterator(corpus)) {
        std::string ext = entry.path().extension().string();
        if (ext != ".vbp" && ext != ".frm" && ext != ".ctl" && ext != ".dob") continue;
        SCOPED_TRACE(entry.path().string());
        std::unique_ptr<ProjectDocument> doc;
        try {
            doc = ProjectDocument::Open(entry.path());
        } catch (const formfile::Error& e) {
            // A project may name a file from outside its repository; nothing else may fail.
            EXPECT_NE(std::string(e.what()).find(": no such file '..\\"), std::string::npos)
                << e.what();
            continue;
        }
        ext == ".vbp" ? ++projects : ++forms;
        for (const auto& component : doc->Components()) {
            if (!component.form) continue;
            EXPECT_EQ(component.form->PendingBytes(), Bytes(component.file));
            EXPECT_EQ(component.form->Diff(), "");
        }
    }
    EXPECT_GT(projects, 30);
    EXPECT_GT(forms, 35);
}

}  // namespace
