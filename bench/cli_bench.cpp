// `quire press` end to end on the example project: a process started, the project opened, the
// add-in loaded and connected, one button pressed, the form saved. Registered only when the
// build has the `quire` executable and the source tree has the example.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_support.h"

extern char** environ;

namespace bench {
namespace {

namespace fs = std::filesystem;

const fs::path kQuire = fs::path(QUIRE_BIN_DIR) / "quire";
const fs::path kExample = fs::path(QUIRE_SOURCE_DIR) / "examples" / "wizard";

struct ExampleCopy {
    fs::path folder;
    ExampleCopy() {
        std::string pattern = (fs::temp_directory_path() / "quire-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data())) folder = pattern;
    }
    ~ExampleCopy() {
        std::error_code ignored;
        if (!folder.empty()) fs::remove_all(folder, ignored);
    }
    // A fresh copy of the example, so that every press starts from the same files.
    void Refresh() const {
        for (const auto& entry : fs::directory_iterator(kExample))
            fs::copy_file(entry.path(), folder / entry.path().filename(),
                          fs::copy_options::overwrite_existing);
    }
};

// Runs quire with args, its output thrown away; returns its exit status (-1 when it did not
// run). The registry is the scratch folder's own, so that no user file is read or written.
int RunQuire(const ExampleCopy& copy, const std::vector<std::string>& args) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::string_view(*e).substr(0, 15) != "QUIRE_REGISTRY=") env.emplace_back(*e);
    env.push_back("QUIRE_REGISTRY=" + (copy.folder / "registry.txt").string());
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    std::vector<std::string> argStrings{kQuire.string()};
    argStrings.insert(argStrings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argStrings) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void BM_QuirePress(benchmark::State& state, const std::vector<std::string>& press) {
    ExampleCopy copy;
    if (copy.folder.empty()) {
        state.SkipWithError("no scratch folder");
        return;
    }
    const std::string project = (copy.folder / "Wizard.vbp").string();
    for (auto _ : state) {
        state.PauseTiming();
        copy.Refresh();
        state.ResumeTiming();
        std::vector<std::string> args{"press", project};
        args.insert(args.end(), press.begin(), press.end());
        if (RunQuire(copy, args) != 0) {
            state.SkipWithError(("quire press " + press.front() + " failed").c_str());
            break;
        }
    }
}

}  // namespace

/// Registers the end-to-end presses when quire and the example are there; says why not
/// otherwise.
bool RegisterCliBenchmarks() {
    if (!fs::exists(kQuire) || !fs::exists(kExample / "Wizard.vbp")) return false;
    // A navigation, an insertion, and a deletion confirmed in both boxes.
    const std::vector<std::vector<std::string>> presses = {
        {"forward"}, {"after"}, {"delete", "--answer", "yes", "--answer", "yes"}};
    for (const auto& press : presses)
        benchmark::RegisterBenchmark(
            ("BM_QuirePress/" + press.front()).c_str(),
            [press](benchmark::State& state) { BM_QuirePress(state, press); })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    return true;
}

}  // namespace bench
