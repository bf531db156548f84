// Edits of a small wizard form compared with expected files. Run with QUIRE_WRITE_GOLDEN=1 to
// rewrite the expected files after a deliberate change, then review their diff.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include "formfile/form_file.h"
#include "support/temp_files.h"

namespace fs = std::filesystem;
using formfile::FormFile;
using formfile::NewControl;
using testing_support::ReadBytes;

namespace {

// Anchored at the source directory the build passes in, so the test runs from any working
// directory, and a golden rewrite lands in the source tree itself.
const fs::path kGoldenDir = fs::path(QUIRE_SOURCE_DIR) / "tests" / "formfile" / "golden";

// Puts '\r' before each '\n' without looking at what precedes it, so the input must have bare '\n'
// endings: "a\r\n" would become "a\r\r\n".
std::string ToCrlf(const std::string& bytes) {
    std::string out;
    for (char c : bytes) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

// Compares with the expected file, naming the first line that differs.
void ExpectGolden(const std::string& name, const std::string& actual) {
    fs::path path = kGoldenDir / name;
    const char* write = std::getenv("QUIRE_WRITE_GOLDEN");
    // Only the exact value "1" rewrites. This branch returns before any comparison, but the
    // caller's CRLF and reread checks still run.
    if (write && std::string(write) == "1") {
        std::ofstream(path, std::ios::binary) << actual;
        std::cout << "rewrote " << path.filename() << "\n";
        return;
    }
    // A failed ASSERT leaves only this function; the caller goes on with its remaining checks.
    ASSERT_TRUE(fs::exists(path)) << path << " is missing; run with QUIRE_WRITE_GOLDEN=1";
    std::string expected = ReadBytes(path);
    // The whole byte strings decide the result; the loop below only finds the place to report.
    if (expected == actual) return;
    std::istringstream e(expected), a(actual);
    std::string el, al;
    for (int line = 1;; ++line) {
        bool moreE = static_cast<bool>(std::getline(e, el));
        bool moreA = static_cast<bool>(std::getline(a, al));
        if (!moreE && !moreA) break;
        if (!moreE || !moreA || el != al) {
            ADD_FAILURE() << name << ":" << line << ": expected '" << (moreE ? el : "<end>")
                          << "', got '" << (moreA ? al : "<end>") << "'";
            return;
        }
    }
    // Reached when the lines match but the bytes do not, as with "End\n" against "End": getline
    // drops the final '\n'.
    ADD_FAILURE() << name << ": same lines, different line endings or last newline";
}

// EXPECT rather than ASSERT, since ASSERT cannot be used in a function that returns a value. A
// missing control is recorded as a failure and the edit goes on with id 0.
std::uint32_t Id(const FormFile& form, std::string_view name, std::optional<int> index = {}) {
    const formfile::Node* n = form.FindControl(name, index);
    EXPECT_NE(n, nullptr) << name;
    return n ? n->Id() : 0;
}

struct GoldenCase {
    std::string name;  // expected file
    // Run on two separately parsed forms, so it must look up ids in the form it is given and keep
    // no state between calls.
    std::function<void(FormFile&)> edit;
};

TEST(GoldenEdits, EditsChangeOnlyTheirLines) {
    const GoldenCase cases[] = {
        {"wizard.set_property.frm",
         [](FormFile& f) {
             // The string value carries its own quotes, unlike the bare numbers below.
             f.SetProperty(Id(f, "cmdNext"), "Caption", "\"&Weiter >\"");
             f.SetProperty(Id(f, "cmdNext"), "Enabled", "0");
             f.SetProperty(Id(f, "cmdNext"), "Default", "-1", "True");
             f.SetProperty(Id(f, "txtName"), "Index", "0");
             f.SetProperty(Id(f, "wizMain"), "ActivePage", "2");
             f.SetProperty(Id(f, "wizMain"), "Tag", "\"main\"");
             f.SetProperty(Id(f, "fpgPage", 1), "Width", "6000");
             f.SetProperty(Id(f, "frmSetup"), "StartUpPosition", "1", "CenterOwner");
         }},
        {"wizard.insert_block.frm",
         [](FormFile& f) {
             // The properties are not listed alphabetically; the expected file fixes the order in
             // which they are written.
             f.InsertControlAfter(Id(f, "fpgPage", 1), NewControl{"FolioLib.FolioPage",
                                                                  "fpgPage",
                                                                  {{"Width", "6255", ""},
                                                                   {"Index", "3", ""},
                                                                   {"Top", "0", ""},
                                                                   {"Left", "-75000", ""},
                                                                   {"Height", "3975", ""},
                                                                   {"TabIndex", "6", ""}}});
             f.InsertControlInto(Id(f, "frmSetup"), NewControl{"VB.CommandButton",
                                                               "cmdBack",
                                                               {{"Top", "4320", ""},
                                                                {"Caption", "\"< &Back\"", ""},
                                                                {"TabIndex", "7", ""},
                                                                {"Left", "3840", ""}}});
             f.InsertControlInto(
                 Id(f, "mnuFile"),
                 NewControl{"VB.Menu", "mnuFileAbout", {{"Caption", "\"&About\"", ""}}});
         }},
        {"wizard.remove_block.frm",
         [](FormFile& f) {
             f.RemoveControl(Id(f, "fpgPage", 1));
             f.RemoveControl(Id(f, "mnuFileExit"));
             // Id runs after the removals above, so cmdNext must lie outside the removed blocks.
             EXPECT_TRUE(f.RemoveProperty(Id(f, "cmdNext"), "Enabled"));
         }},
    };
    std::string source = ReadBytes(kGoldenDir / "wizard.frm");
    ASSERT_FALSE(source.empty());
    for (const GoldenCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Parsed afresh for each case, so edits never add up across cases.
        FormFile form = FormFile::Parse(source, "wizard.frm");
        c.edit(form);
        ExpectGolden(c.name, form.Write());

        // The same edits on the IDE's CRLF form give the same file in CRLF: new lines take
        // their neighbours' terminator.
        FormFile crlf = FormFile::Parse(ToCrlf(source), "wizard.frm");
        c.edit(crlf);
        // Compared with the LF result, not the golden file, so it also holds while rewriting. An
        // inserted line ending in a bare '\n' would fail here.
        EXPECT_EQ(crlf.Write(), ToCrlf(form.Write()));

        // An edited file reads back as the same structure.
        FormFile again = FormFile::Parse(form.Write(), c.name);
        EXPECT_EQ(again.Write(), form.Write());
        EXPECT_EQ(again.Controls().size(), form.Controls().size());
    }
}

}  // namespace
