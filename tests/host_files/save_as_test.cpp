// Save As of one form of a project, as VB does it: the form's own copy of its binary file,
// and the project's line for that form, found by what it names.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "formfile/file_io.h"
#include "host/files/project_document.h"
#include "support/temp_files.h"

namespace {

namespace fs = std::filesystem;
using host::files::ProjectDocument;

const fs::path kData = fs::path(QUIRE_SOURCE_DIR) / "tests" / "host_files" / "data";

std::size_t Count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

host::files::Component& Named(ProjectDocument& project, const char* name) {
    auto* component = project.FindComponent(name);
    if (!component) throw std::runtime_error(std::string("no component ") + name);
    return *component;
}

class SaveAs : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::copy(kData, dir_.Path(), fs::copy_options::recursive);
        // A module whose file is gone comes before the forms, and a second form follows.
        testing_support::WriteAll(dir_.Path() / "Wizard.vbp",
                                  "Type=Exe\r\n"
                                  "Module=modGone; modGone.bas\r\n"
                                  "Form=Forms\\FRMSETUP.frm\r\n"
                                  "Form=frmOther.frm\r\n"
                                  "Name=\"Wizard\"\r\n");
        testing_support::WriteAll(dir_.Path() / "frmOther.frm",
                                  "VERSION 5.00\r\nBegin VB.Form frmOther \r\n"
                                  "   Caption         =   \"Other\"\r\nEnd\r\n");
        // Code that quotes the reference is code, not a reference.
        formfile::WriteFileAtomically(
            form(), formfile::ReadFileBytes(form()) + "' see \"frmSetup.frx\":0000\r\n");
        frx_ = formfile::ReadFileBytes(dir_.Path() / "Forms" / "frmSetup.frx");
    }
    fs::path form() const { return dir_.Path() / "Forms" / "frmSetup.frm"; }
    std::string Read(const fs::path& relative) const {
        return formfile::ReadFileBytes(dir_.Path() / relative);
    }

    testing_support::TempDir dir_;
    std::string frx_;
};

TEST_F(SaveAs, TheNewFormGetsItsOwnCopyOfTheBinaryFileAndNamesIt) {
    auto project = ProjectDocument::Open(dir_.Path() / "Wizard.vbp");
    ASSERT_EQ(project->Warnings().size(), 1u);
    const std::string old = Read("Forms/frmSetup.frm");
    ASSERT_EQ(Count(old, "\"frmSetup.frx\":"), 4u);

    auto& setup = Named(*project, "frmSetup");
    project->SaveFormAs(setup, dir_.Path() / "Forms" / "frmCopy.frm");

    EXPECT_EQ(Read("Forms/frmCopy.frx"), frx_);
    const std::string copy = Read("Forms/frmCopy.frm");
    // The form's icon, a text and a list caption ($"..."), and not the code's quote.
    EXPECT_EQ(Count(copy, "\"frmSetup.frx\":"), 1u);
    EXPECT_EQ(Count(copy, "\"frmCopy.frx\":"), 3u);
    EXPECT_NE(copy.find("Icon            =   \"frmCopy.frx\":0000\n"), std::string::npos);
    EXPECT_NE(copy.find("$\"frmCopy.frx\":0AF2"), std::string::npos);
    EXPECT_NE(copy.find("' see \"frmSetup.frx\":0000"), std::string::npos);
    // Only the references changed; the old form and its binary file are as they were.
    EXPECT_EQ(copy.size(),
              old.size() - 3 * std::string("Setup").size() + 3 * std::string("Copy").size());
    EXPECT_EQ(Read("Forms/frmSetup.frm"), old);
    EXPECT_EQ(Read("Forms/frmSetup.frx"), frx_);
    EXPECT_EQ(Read("Wizard.vbp"),
              "Type=Exe\r\nModule=modGone; modGone.bas\r\nForm=Forms\\frmCopy.frm\r\n"
              "Form=frmOther.frm\r\nName=\"Wizard\"\r\n");
    // The component lives at the copy, whose bytes are the base of the next save.
    EXPECT_EQ(setup.file, dir_.Path() / "Forms" / "frmCopy.frm");
    EXPECT_FALSE(setup.form->HasChanges());
    EXPECT_EQ(setup.form->Bytes(), copy);
    // The controls' values name the copy as the file does: an undo, which compares every
    // value with its line, writes nothing back.
    auto designer = setup.form->GetDesigner();
    EXPECT_EQ(designer->Controls()
                  ->Item(std::string("lblDone"))
                  ->GetProperties()
                  ->Item("Caption")
                  ->Value()
                  .ToString(),
              "$\"frmCopy.frx\":0AF2");
    designer->Restore(designer->TakeSnapshot());
    EXPECT_FALSE(setup.form->HasChanges());
}

TEST_F(SaveAs, TheProjectLineIsTheComponentsOwnWhateverIsMissingBeforeIt) {
    auto project = ProjectDocument::Open(dir_.Path() / "Wizard.vbp");
    project->SaveFormAs(Named(*project, "frmOther"), dir_.Path() / "frmOther2.frm");
    EXPECT_EQ(Read("Wizard.vbp"),
              "Type=Exe\r\nModule=modGone; modGone.bas\r\nForm=Forms\\FRMSETUP.frm\r\n"
              "Form=frmOther2.frm\r\nName=\"Wizard\"\r\n");
    // A form without a binary file gets none.
    EXPECT_FALSE(fs::exists(dir_.Path() / "frmOther2.frx"));
    // A second Save As goes on from the project as last written.
    project->SaveFormAs(Named(*project, "frmSetup"), dir_.Path() / "frmSetup.frm");
    EXPECT_EQ(Read("Wizard.vbp"),
              "Type=Exe\r\nModule=modGone; modGone.bas\r\nForm=frmSetup.frm\r\n"
              "Form=frmOther2.frm\r\nName=\"Wizard\"\r\n");
    EXPECT_EQ(Read("frmSetup.frx"), frx_);
}

TEST_F(SaveAs, AProjectChangedOnDiskStopsItBeforeAnythingIsWritten) {
    auto project = ProjectDocument::Open(dir_.Path() / "Wizard.vbp");
    const std::string edited = Read("Wizard.vbp") + "Title=\"x\"\r\n";
    testing_support::WriteAll(dir_.Path() / "Wizard.vbp", edited);
    auto& setup = Named(*project, "frmSetup");
    // As the project found it: spelled as on disk here, as the project wrote it on Windows.
    const fs::path file = setup.file;
    EXPECT_THROW(project->SaveFormAs(setup, dir_.Path() / "frmCopy.frm"), formfile::Error);
    EXPECT_FALSE(fs::exists(dir_.Path() / "frmCopy.frm"));
    EXPECT_FALSE(fs::exists(dir_.Path() / "frmCopy.frx"));
    EXPECT_EQ(Read("Wizard.vbp"), edited);
    EXPECT_EQ(setup.file, file);
}

}  // namespace
