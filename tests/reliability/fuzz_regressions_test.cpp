// Every input a fuzz target ever crashed on, and its seeds, replayed through the same checks
// the fuzzers run (fuzz/checks.h): the readers refuse bad input with their own error, write
// back what they read, and leave files that read back after every edit.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "checks.h"
#include "support/temp_files.h"

using testing_support::ReadBytes;

namespace {

namespace fs = std::filesystem;

std::vector<fs::path> FilesIn(const fs::path& dir) {
    std::vector<fs::path> files;
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) return files;
    for (const auto& entry : fs::recursive_directory_iterator(dir))
        if (entry.is_regular_file()) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

using Check = std::string (*)(std::string_view);

struct Target {
    const char* name;
    Check check;
};

const Target kTargets[] = {
    {"form_file", quire_fuzz::CheckFormFile},
    {"form_document", quire_fuzz::CheckFormDocument},
    {"project_file", quire_fuzz::CheckProjectFile},
    {"registry_text", quire_fuzz::CheckRegistryText},
};

TEST(FuzzRegressions, KeptInputsAndSeedsPassTheirChecks) {
    const fs::path fuzz = fs::path(QUIRE_SOURCE_DIR) / "fuzz";
    for (const Target& target : kTargets) {
        for (const char* kind : {"regressions", "seeds"}) {
            for (const auto& file : FilesIn(fuzz / kind / target.name)) {
                SCOPED_TRACE(std::string(target.name) + ": " + file.filename().string());
                EXPECT_EQ(target.check(ReadBytes(file)), "");
            }
        }
    }
    EXPECT_FALSE(FilesIn(fuzz / "regressions" / "form_file").empty());
}

// The examples and the real corpus, with the edits the form check derives from each file.
TEST(FuzzRegressions, ExamplesAndCorpusPassTheChecks) {
    std::vector<fs::path> dirs{fs::path(QUIRE_SOURCE_DIR) / "examples"};
    const char* env = std::getenv("QUIRE_CORPUS");
    fs::path corpus = env ? fs::path(env) : fs::path(QUIRE_SOURCE_DIR "/../shared/corpus");
    if (fs::is_directory(corpus)) dirs.push_back(corpus);
    for (const auto& dir : dirs)
        for (const auto& file : FilesIn(dir)) {
            std::string ext = file.extension().string();
            for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            Check check = nullptr;
            if (ext == ".frm" || ext == ".ctl" || ext == ".dob" || ext == ".pag") {
                SCOPED_TRACE(file.string());
                EXPECT_EQ(quire_fuzz::CheckFormDocument(ReadBytes(file)), "");
                check = quire_fuzz::CheckFormFile;
            } else if (ext == ".vbp" || ext == ".vbg")
                check = quire_fuzz::CheckProjectFile;
            if (!check) continue;
            SCOPED_TRACE(file.string());
            EXPECT_EQ(check(ReadBytes(file)), "");
        }
    if (!fs::is_directory(corpus)) GTEST_SKIP() << "no corpus at " << corpus;
}

}  // namespace
