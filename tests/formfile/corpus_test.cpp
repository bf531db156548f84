// Every project and form file of the real corpus must come back byte for byte, as stored
// (mostly LF) and converted to CRLF as the IDE writes them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

#include "formfile/form_file.h"
#include "formfile/project_file.h"
#include "support/temp_files.h"

namespace fs = std::filesystem;
using formfile::FormFile;
using formfile::ProjectFile;
using testing_support::ReadBytes;

namespace {

// A set QUIRE_CORPUS wins even when no such folder exists: the tests are then skipped and the
// default is not tried.
fs::path CorpusDir() {
    if (const char* env = std::getenv("QUIRE_CORPUS")) return env;
    return fs::path(QUIRE_SOURCE_DIR "/../shared/corpus");
}

// Puts a CR before an LF that has none, so "a\nb\r\n" becomes "a\r\nb\r\n" and a file that is CRLF
// throughout comes back unchanged.
std::string ToCrlf(const std::string& bytes) {
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r')) out += '\r';
        out += bytes[i];
    }
    return out;
}

std::vector<fs::path> CorpusFiles(std::initializer_list<std::string_view> extensions) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(CorpusDir())) {
        if (!entry.is_regular_file()) continue;
        std::string ext = entry.path().extension().string();
        for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        for (std::string_view e : extensions)
            if (ext == e) files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

// The index of the first differing byte, for a readable failure.
std::string FirstDifference(const std::string& a, const std::string& b) {
    // Where one string is a prefix of the other, this ends at the shorter one's length: "abc" and
    // "abcd" give byte 3, counted from zero.
    std::size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
    return "first difference at byte " + std::to_string(i) + " of " + std::to_string(a.size());
}

class CorpusTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!fs::is_directory(CorpusDir())) GTEST_SKIP() << "no corpus at " << CorpusDir();
    }
};

TEST_F(CorpusTest, FormFilesRoundTripAsStoredAndAsCrlf) {
    auto files = CorpusFiles({".frm", ".ctl", ".dob"});
    // Without this, a corpus folder that holds no forms would pass with nothing tested.
    ASSERT_FALSE(files.empty());
    for (const fs::path& path : files) {
        SCOPED_TRACE(path.string());
        std::string bytes = ReadBytes(path);
        for (const std::string& variant : {bytes, ToCrlf(bytes)}) {
            try {
                FormFile form = FormFile::Parse(variant, path.filename().string());
                std::string written = form.Write();
                EXPECT_EQ(written, variant) << FirstDifference(written, variant);
                // The structure holds every block, and parsing stopped at the top-level End.
                std::size_t begins = 0;
                // Counted from the text, independently of the parser. Six characters with the
                // space are compared, so "   Begin VB.Label lblA" counts and "BeginProperty Font"
                // does not.
                std::istringstream lines(variant);
                for (std::string line; std::getline(lines, line);)
                    if (line.find_first_not_of(' ') != std::string::npos &&
                        line.compare(line.find_first_not_of(' '), 6, "Begin ") == 0)
                        ++begins;
                EXPECT_EQ(form.Controls().size(), begins);
                if (!form.Trailer().empty()) {
                    EXPECT_EQ(form.Trailer().front().text.rfind("Attribute ", 0), 0u);
                }
            } catch (const formfile::Error& e) {
                ADD_FAILURE() << e.what();
            }
        }
    }
}

// A CR stays at the end of its line, so a changed line ending shows as a changed line; a missing
// newline after the last line does not show.
std::vector<std::string> Lines(const std::string& bytes) {
    std::vector<std::string> lines;
    std::istringstream in(bytes);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Edits on real layouts stay local: moving every control rewrites only its Top line, and
// removing a block takes out exactly its own lines.
TEST_F(CorpusTest, EditsOnRealFormsChangeOnlyTheirLines) {
    for (const fs::path& path : CorpusFiles({".frm", ".ctl", ".dob"})) {
        SCOPED_TRACE(path.string());
        std::string bytes = ReadBytes(path);
        FormFile moved = FormFile::Parse(bytes, path.filename().string());
        std::size_t tops = 0;
        for (const auto* control : moved.Controls()) {
            const auto* top = control->FindProperty("Top");
            // Controls without an integer Top stay as they are and are not counted. Adding 15 is
            // certain to alter the value, 120 to 135 for instance, so the lines that differ must
            // number exactly tops.
            if (!top || top->ValueType() != formfile::ValueKind::Integer) continue;
            moved.SetProperty(control->Id(), "Top",
                              std::to_string(std::stol(std::string(top->ValueText())) + 15));
            ++tops;
        }
        auto before = Lines(bytes), after = Lines(moved.Write());
        ASSERT_EQ(after.size(), before.size());
        std::size_t changed = 0;
        for (std::size_t i = 0; i < before.size(); ++i) {
            if (before[i] == after[i]) continue;
            ++changed;
            EXPECT_NE(after[i].find("Top"), std::string::npos) << after[i];
        }
        EXPECT_EQ(changed, tops);

        FormFile removed = FormFile::Parse(bytes, path.filename().string());
        auto controls = removed.Controls();
        if (controls.size() < 2) continue;
        const formfile::Node* victim = controls[1];
        // Taken while the block is still in the form: the position and the count below both come
        // from the tree that RemoveControl changes.
        int first = removed.LineOf(*victim);
        std::size_t blockLines = 0;
        // One line for each node, and one more for the End of a control or group: a control with
        // two properties and a group of three takes 1 + 2 + (1 + 3 + 1) + 1 = 9.
        std::function<void(const formfile::Node&)> count = [&](const formfile::Node& n) {
            ++blockLines;
            for (const auto& c : n.Children()) count(*c);
            if (n.Kind() == formfile::NodeKind::Control || n.Kind() == formfile::NodeKind::Group)
                ++blockLines;
        };
        count(*victim);
        removed.RemoveControl(victim->Id());
        auto expected = before;
        // LineOf counts from 1 and the vector from 0: with first at 10 and a block of 9 lines,
        // indices 9 to 17 go.
        expected.erase(expected.begin() + first - 1,
                       expected.begin() + first - 1 + static_cast<std::ptrdiff_t>(blockLines));
        EXPECT_EQ(Lines(removed.Write()), expected);
    }
}

TEST_F(CorpusTest, ProjectFilesRoundTripAsStoredAndAsCrlf) {
    auto files = CorpusFiles({".vbp"});
    ASSERT_FALSE(files.empty());
    for (const fs::path& path : files) {
        SCOPED_TRACE(path.string());
        std::string bytes = ReadBytes(path);
        for (const std::string& variant : {bytes, ToCrlf(bytes)}) {
            // There is no catch here, unlike in the form test: a formfile::Error ends the whole
            // test at this file.
            ProjectFile project = ProjectFile::Parse(variant, path.filename().string());
            EXPECT_EQ(project.Write(), variant);
            // Bytes could come back the same without being understood; this shows that a key was
            // read.
            EXPECT_TRUE(project.Value("Type").has_value());
        }
    }
}

}  // namespace
