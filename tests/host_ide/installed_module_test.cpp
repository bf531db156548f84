// Where the host finds the add-in module installed with it: beside the executable in a build
// tree, else in the installation's lib/quire.
#include <gtest/gtest.h>

#include "host/ide/addin_module.h"
#include "support/temp_files.h"

namespace {

namespace fs = std::filesystem;

TEST(InstalledModule, BesideTheExecutableElseInTheLibraryFolder) {
    const struct {
        const char* name;
        std::vector<std::string> files;  // below the prefix
        std::string expected;            // below the prefix; empty for none
    } cases[] = {
        {"build tree", {"bin/QuireAdd.so"}, "bin/QuireAdd.so"},
        {"installed", {"lib/quire/QuireAdd.so"}, "lib/quire/QuireAdd.so"},
        {"both: beside wins", {"bin/QuireAdd.so", "lib/quire/QuireAdd.so"}, "bin/QuireAdd.so"},
        {"a folder of that name is no module", {"bin/QuireAdd.so/x"}, ""},
        {"none", {"lib/QuireAdd.so"}, ""},
    };
    for (const auto& c : cases) {
        testing_support::TempDir prefix;
        fs::create_directories(prefix / "bin");
        for (const auto& file : c.files) {
            fs::create_directories((prefix / file).parent_path());
            testing_support::WriteAll(prefix / file, "");
        }
        const auto found = host::FindAddInModule(prefix / "bin");
        EXPECT_EQ(found, c.expected.empty() ? fs::path() : prefix / c.expected) << c.name;
    }
    EXPECT_EQ(host::FindAddInModule({}), fs::path());
}

}  // namespace
