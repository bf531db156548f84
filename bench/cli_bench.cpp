// `quire press` end to end on the example project: a process started, the project opened, the
// add-in loaded and connected, one button pressed, the form saved. And the peak memory of
// `quire press` on a generated 11 MB form, as the kernel counts it for the child process.
// Registered only when the build has the `quire` executable and the source tree has the
// example.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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

struct Finished {
    int status = -1;     ///< the exit status; -1 when quire did not run or was killed
    long peakBytes = 0;  ///< the child's peak resident set
};

// Runs quire with args, its output thrown away. The registry is the scratch folder's own, so
// that no user file is read or written. measured: through `--measure-peak`, for a peak of
// quire's own.
Finished RunQuire(const ExampleCopy& copy, const std::vector<std::string>& args,
                  bool measured = false) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::string_view(*e).substr(0, 15) != "QUIRE_REGISTRY=") env.emplace_back(*e);
    env.push_back("QUIRE_REGISTRY=" + (copy.folder / "registry.txt").string());
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    const fs::path report = copy.folder / "peak.txt";
    std::vector<std::string> argStrings;
    if (measured) argStrings = {"/proc/self/exe", "--measure-peak", report.string()};
    argStrings.push_back(kQuire.string());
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
    if (spawned != 0) return {};
    int status = 0;
    rusage usage{};
    if (::wait4(pid, &status, 0, &usage) != pid) return {};
    if (!measured)
        // Linux counts ru_maxrss in kilobytes.
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, usage.ru_maxrss * 1024L};
    Finished quire;
    long kilobytes = 0;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
        !(std::ifstream(report) >> quire.status >> kilobytes))
        return {};
    quire.peakBytes = kilobytes * 1024L;
    return quire;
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
        if (RunQuire(copy, args).status != 0) {
            state.SkipWithError(("quire press " + press.front() + " failed").c_str());
            break;
        }
    }
}

// "Forward One Page" pressed and saved on a generated form of range(0) megabytes, alone in a
// scratch folder. peak_bytes is the highest peak resident set of the runs, file_bytes the
// form's size.
void BM_QuirePressMemory(benchmark::State& state) {
    ExampleCopy copy;
    if (copy.folder.empty()) {
        state.SkipWithError("no scratch folder");
        return;
    }
    const fs::path form = copy.folder / "frmBig.frm";
    const std::string bytes = GenerateForm(static_cast<std::size_t>(state.range(0)) << 20);
    std::ofstream(form, std::ios::binary) << bytes;
    long peak = 0;
    for (auto _ : state) {
        const Finished run = RunQuire(copy, {"press", form.string(), "forward"}, true);
        if (run.status != 0) {
            state.SkipWithError("quire press on the large form failed");
            break;
        }
        peak = std::max(peak, run.peakBytes);
    }
    state.counters["peak_bytes"] = static_cast<double>(peak);
    state.counters["file_bytes"] = static_cast<double>(bytes.size());
    state.counters["peak_ratio"] = static_cast<double>(peak) / static_cast<double>(bytes.size());
}

// A wizard whose first page holds `controls` small controls (a line each, nothing else) and a
// second, empty page: deleting the first removes nearly the whole form.
std::string SmallControlsForm(int controls) {
    std::string out =
        "VERSION 5.00\r\n"
        "Object = \"{8C3D52A1-4E2B-11D3-9F6A-00A0C9A1B2C7}#1.0#0\"; \"VellumWz.ocx\"\r\n"
        "Begin VB.Form frmSmall \r\n"
        "   Caption         =   \"Small controls\"\r\n"
        "   Begin VellumWizardControl.FolioCtl wizMain \r\n"
        "      Height          =   3975\r\n"
        "      PageControl     =   \"fpgPage\"\r\n"
        "      ActivePage      =   0\r\n";
    for (int page = 0; page < 2; ++page) {
        out += "      Begin VellumWizardControl.FolioPage fpgPage \r\n";
        out += "         Index           =   " + std::to_string(page) + "\r\n";
        for (int k = 0; page == 0 && k < controls; ++k)
            out += "         Begin VB.Line l" + std::to_string(k) + " \r\n         End\r\n";
        out += "      End\r\n";
    }
    out += "   End\r\nEnd\r\nAttribute VB_Name = \"frmSmall\"\r\n";
    return out;
}

// The peak resident set of one press, the highest of the runs, on a form written once into
// a scratch folder; each run starts from the form as written.
void PeakOfPress(benchmark::State& state, const std::string& bytes,
                 const std::vector<std::string>& press) {
    ExampleCopy copy;
    if (copy.folder.empty()) {
        state.SkipWithError("no scratch folder");
        return;
    }
    const fs::path original = copy.folder / "original.frm";
    const fs::path form = copy.folder / "frmLarge.frm";
    std::ofstream(original, std::ios::binary) << bytes;
    long peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        fs::copy_file(original, form, fs::copy_options::overwrite_existing);
        state.ResumeTiming();
        std::vector<std::string> args{"press", form.string()};
        args.insert(args.end(), press.begin(), press.end());
        const Finished run = RunQuire(copy, args, true);
        if (run.status != 0) {
            state.SkipWithError(
                ("quire press " + press.front() + " on the large form failed").c_str());
            break;
        }
        peak = std::max(peak, run.peakBytes);
    }
    state.counters["peak_bytes"] = static_cast<double>(peak);
    state.counters["file_bytes"] = static_cast<double>(bytes.size());
    state.counters["peak_ratio"] = static_cast<double>(peak) / static_cast<double>(bytes.size());
}

const std::vector<std::string> kDeleteYes = {"delete", "--answer", "yes", "--answer", "yes"};

// "Delete Page" on the generated form of range(0) megabytes: the page goes with its 100
// controls, and every control after them on the form takes a TabIndex one hundred and one
// lower, so that the save rewrites a line of each.
void BM_QuireDeleteMemory(benchmark::State& state) {
    PeakOfPress(state, GenerateForm(static_cast<std::size_t>(state.range(0)) << 20), kDeleteYes);
}

// A form of 300,000 small controls on one page, about 13 MB: that page deleted, or "Forward
// One Page" for the peak of a press that removes nothing.
void BM_QuireSmallControlsMemory(benchmark::State& state, const std::vector<std::string>& press) {
    PeakOfPress(state, SmallControlsForm(300'000), press);
}

}  // namespace

// A child's peak, as Linux counts it, includes the peak of the memory it was started from: at
// exec the old image's high-water mark goes into the process's count, and a process spawned
// from the benchmark starts from the benchmark's image, tens of megabytes by the time the
// memory case runs. A child of this small process starts from this one's.
int MeasurePeak(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: quire_bench --measure-peak REPORT PROGRAM [ARGS...]\n");
        return 2;
    }
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[3], nullptr, nullptr, argv + 3, environ) != 0) return 1;
    int status = 0;
    rusage usage{};
    if (::wait4(pid, &status, 0, &usage) != pid) return 1;
    std::ofstream report(argv[2]);
    // Linux counts ru_maxrss in kilobytes.
    report << (WIFEXITED(status) ? WEXITSTATUS(status) : -1) << ' ' << usage.ru_maxrss << '\n';
    return report.flush() ? 0 : 1;
}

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
    benchmark::RegisterBenchmark("BM_QuirePressMemory", BM_QuirePressMemory)
        ->Arg(11)
        ->Iterations(3)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("BM_QuireDeleteMemory", BM_QuireDeleteMemory)
        ->Arg(11)
        ->Arg(30)
        ->Iterations(3)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    for (const auto& press : {std::vector<std::string>{"forward"}, kDeleteYes})
        benchmark::RegisterBenchmark(
            ("BM_QuireSmallControlsMemory/" + press.front()).c_str(),
            [press](benchmark::State& state) { BM_QuireSmallControlsMemory(state, press); })
            ->Iterations(3)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    return true;
}

}  // namespace bench
