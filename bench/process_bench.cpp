// `quire press` as the user runs it, a whole process (start, read, press, save, report, exit),
// against a plain read, write, fsync and rename of the same file: "Forward One Page" and
// "Delete Current Page" (both boxes answered Yes) on a generated 11 MB form alone in a folder,
// and on the example project, where the form pressed is frmWizard.frm. Each press's peak
// resident memory is measured as the memory benchmark measures it, from a small process of its
// own (`quire_bench --measure-peak`). `quire --version` shows what starting the process costs
// alone. Registered only when the build has `quire` and the source tree has the example.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench_support.h"

extern char** environ;

namespace bench {
namespace {

namespace fs = std::filesystem;

using Run = benchmark::BenchmarkReporter::Run;

const fs::path kQuire = fs::path(QUIRE_BIN_DIR) / "quire";
const fs::path kExample = fs::path(QUIRE_SOURCE_DIR) / "examples" / "wizard";
constexpr std::size_t kLargeForm = std::size_t{11} << 20;

double Seconds(const Run& run) {
    return run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
}

double Counter(const Run& run, const std::string& name) {
    auto it = run.counters.find(name);
    return it == run.counters.end() ? 0.0 : it->second.value;
}

// A folder of its own holding what a press starts from, put back before every run.
struct Scratch {
    fs::path folder;
    std::map<std::string, std::string> files;  // name -> bytes
    std::string pressed;                       // the file whose bytes a press rewrites
    std::string opened;                        // what `quire press` is given

    Scratch() {
        std::string pattern = (fs::temp_directory_path() / "quire-process-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("no scratch folder");
        folder = pattern;
    }
    ~Scratch() {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
    void Refresh() const {
        for (const auto& [name, bytes] : files)
            std::ofstream(folder / name, std::ios::binary | std::ios::trunc) << bytes;
    }
    std::size_t PressedBytes() const { return files.at(pressed).size(); }
};

Scratch& ScratchFor(const std::string& form) {
    static std::map<std::string, std::unique_ptr<Scratch>> made;
    auto& scratch = made[form];
    if (scratch) return *scratch;
    scratch = std::make_unique<Scratch>();
    if (form == "example") {
        for (const auto& entry : fs::directory_iterator(kExample))
            scratch->files[entry.path().filename().string()] = ReadWhole(entry.path());
        scratch->pressed = "frmWizard.frm";
        scratch->opened = "Wizard.vbp";
    } else {
        scratch->files["frmBig.frm"] = GenerateForm(kLargeForm);
        scratch->pressed = scratch->opened = "frmBig.frm";
    }
    scratch->Refresh();
    return *scratch;
}

// Runs argv in the scratch folder with its output thrown away and the folder's own registry
// store; its exit status, or -1.
int Spawn(const Scratch& scratch, std::vector<std::string> args) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::string_view(*e).substr(0, 15) != "QUIRE_REGISTRY=") env.emplace_back(*e);
    env.push_back("QUIRE_REGISTRY=" + (scratch.folder / "registry.txt").string());
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addchdir_np(&actions, scratch.folder.c_str());
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<std::string> PressArgs(const Scratch& scratch, const std::string& press) {
    std::vector<std::string> args{kQuire.string(), "press", scratch.opened, press};
    if (press == "delete") args.insert(args.end(), {"--answer", "yes", "--answer", "yes"});
    return args;
}

// The press's peak resident set in bytes, from a run of its own; 0 when it failed.
long PeakOf(const Scratch& scratch, const std::string& press) {
    const fs::path report = scratch.folder / "peak.txt";
    std::vector<std::string> args{"/proc/self/exe", "--measure-peak", report.string()};
    const std::vector<std::string> quire = PressArgs(scratch, press);
    args.insert(args.end(), quire.begin(), quire.end());
    scratch.Refresh();
    if (Spawn(scratch, args) != 0) return 0;
    int status = -1;
    long kilobytes = 0;
    if (!(std::ifstream(report) >> status >> kilobytes) || status != 0) return 0;
    return kilobytes * 1024L;
}

void BM_ProcessPress(benchmark::State& state, const std::string& form, const std::string& press) {
    Scratch& scratch = ScratchFor(form);
    const std::vector<std::string> args = PressArgs(scratch, press);
    for (auto _ : state) {
        state.PauseTiming();
        scratch.Refresh();
        state.ResumeTiming();
        if (Spawn(scratch, args) != 0) {
            state.SkipWithError(("quire press " + press + " failed").c_str());
            return;
        }
    }
    const long peak = PeakOf(scratch, press);
    if (peak == 0) {
        state.SkipWithError("the measured press failed");
        return;
    }
    const auto file = static_cast<double>(scratch.PressedBytes());
    state.counters["peak_bytes"] = static_cast<double>(peak);
    state.counters["file_bytes"] = file;
    state.counters["peak_ratio"] = static_cast<double>(peak) / file;
}

// What no press can go below: `quire --version`, which starts the process (the dynamic linker,
// the static initialisers, the command line) and ends it.
void BM_ProcessStart(benchmark::State& state) {
    const Scratch& scratch = ScratchFor("example");
    const std::vector<std::string> args{kQuire.string(), "--version"};
    for (auto _ : state)
        if (Spawn(scratch, args) != 0) {
            state.SkipWithError("quire --version failed");
            return;
        }
}

// What a press pays at least: the pressed file read, written to a temporary file in the same
// folder, flushed, renamed over it, and the folder flushed, as the save does.
void BM_PlainCopy(benchmark::State& state, const std::string& form) {
    Scratch& scratch = ScratchFor(form);
    const fs::path path = scratch.folder / scratch.pressed;
    const fs::path temp = scratch.folder / ("." + scratch.pressed + ".plain");
    for (auto _ : state) {
        const std::string bytes = ReadWhole(path);
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        std::size_t done = 0;
        while (fd >= 0 && done < bytes.size()) {
            const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        const bool written = fd >= 0 && done == bytes.size() && ::fsync(fd) == 0;
        if (fd >= 0) ::close(fd);
        const int dir = ::open(scratch.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        const bool renamed =
            written && ::rename(temp.c_str(), path.c_str()) == 0 && dir >= 0 && ::fsync(dir) == 0;
        if (dir >= 0) ::close(dir);
        if (!renamed) {
            state.SkipWithError("the plain copy failed");
            return;
        }
    }
}

}  // namespace

bool RegisterProcessBenchmarks() {
    if (!fs::exists(kQuire) || !fs::exists(kExample / "Wizard.vbp")) return false;
    for (const char* form : {"11MB", "example"}) {
        const bool large = std::string_view(form) == "11MB";
        for (const char* press : {"forward", "delete"}) {
            auto* b = benchmark::RegisterBenchmark(
                (std::string("BM_ProcessPress/") + press + "/" + form).c_str(),
                [form, press](benchmark::State& state) { BM_ProcessPress(state, form, press); });
            b->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);
            if (large) b->Iterations(3);
        }
        auto* plain = benchmark::RegisterBenchmark(
            (std::string("BM_PlainCopy/") + form).c_str(),
            [form](benchmark::State& state) { BM_PlainCopy(state, form); });
        plain->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);
        if (large) plain->Iterations(3);
    }
    benchmark::RegisterBenchmark("BM_ProcessStart", BM_ProcessStart)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Repetitions(5);
    return true;
}

std::vector<Verdict> ProcessTargets(const FindRun& find) {
    std::vector<Verdict> out;
    char text[400];
    const Run* start = find("BM_ProcessStart");
    for (const char* form : {"11MB", "example"}) {
        const bool large = std::string_view(form) == "11MB";
        const double within = large ? 3.0 : 1.5;
        const Run* plain = find(std::string("BM_PlainCopy/") + form);
        for (const char* press : {"forward", "delete"}) {
            const Run* run = find(std::string("BM_ProcessPress/") + press + "/" + form);
            const std::string what = std::string("quire press ") + press + " as a process on " +
                                     (large ? "an 11 MB form" : "the example");
            if (!run || !plain) {
                out.push_back({std::nullopt, what});
                continue;
            }
            const double ratio = Seconds(*run) / Seconds(*plain);
            const double peak = Counter(*run, "peak_bytes");
            // The example's forms are kilobytes, below what any process takes to start: its
            // peak is shown, and held to the file only on the large form.
            std::snprintf(text, sizeof text,
                          "%s: %.1f ms against %.1f ms for a plain read, write, fsync and rename, "
                          "%.2fx (target: within %.1fx); peak %.1f MB",
                          what.c_str(), Seconds(*run) * 1e3, Seconds(*plain) * 1e3, ratio, within,
                          peak / (1 << 20));
            std::string said = text;
            if (start && !large) {
                std::snprintf(text, sizeof text, "; quire --version alone takes %.1f ms",
                              Seconds(*start) * 1e3);
                said += text;
            }
            out.push_back({ratio <= within, said});
            if (!large) continue;
            std::snprintf(text, sizeof text,
                          "peak memory of %s: %.1f MB for %.1f MB of file, %.2fx (target: at most "
                          "4x)",
                          what.c_str(), peak / (1 << 20), Counter(*run, "file_bytes") / (1 << 20),
                          Counter(*run, "peak_ratio"));
            out.push_back({peak > 0 && Counter(*run, "peak_ratio") <= 4.0, text});
        }
    }
    return out;
}

}  // namespace bench
