// The fuzz checks' scratch folder goes with the process that made it, even when that process
// leaves as libFuzzer does, with _Exit, where no exit handler runs.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "checks.h"

namespace {

namespace fs = std::filesystem;

// Runs a check in a child that then leaves by _Exit, and returns the folder it used.
fs::path FolderOfAChildThatExits() {
    int ends[2];
    if (::pipe(ends) != 0) return {};
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(ends[0]);
        // A project that names a form: resolving it makes the folder.
        (void)quire_fuzz::CheckProjectFile("Type=Exe\r\nForm=frmMain.frm\r\n");
        const std::string path = quire_fuzz::ScratchFolder().string();
        const bool written =
            ::write(ends[1], path.data(), path.size()) == static_cast<ssize_t>(path.size());
        ::_exit(written ? 0 : 1);
    }
    ::close(ends[1]);
    std::string path;
    char buffer[512];
    for (ssize_t n; (n = ::read(ends[0], buffer, sizeof buffer)) > 0;)
        path.append(buffer, static_cast<std::size_t>(n));
    ::close(ends[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
    return path;
}

TEST(FuzzScratch, TheFolderGoesWhenTheProcessLeavesWithoutItsExitHandlers) {
    const fs::path folder = FolderOfAChildThatExits();
    ASSERT_FALSE(folder.empty());
    EXPECT_NE(folder.filename().string().find("quire-fuzz-"), std::string::npos) << folder;
    // Removed by a process of its own once the child is gone: give it a few seconds.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (fs::exists(folder) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(fs::exists(folder)) << folder << " is still there";
    std::error_code ec;
    fs::remove_all(folder, ec);
}

}  // namespace
