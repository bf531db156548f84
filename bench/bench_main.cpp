// Runs the benchmarks, then checks the speed targets against what they measured and prints one
// line per target. Exits with 1 when a target was missed, 0 otherwise (a target whose
// benchmarks did not run, through a filter or a missing executable, is reported and not held
// against the run).
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "bench_support.h"

namespace bench {
// Adds the end-to-end presses to the library's list, so it must run before RunSpecifiedBenchmarks.
// It returns false, having registered nothing, when the quire executable or the example project is
// not there.
bool RegisterCliBenchmarks();
}

namespace {

using Run = benchmark::BenchmarkReporter::Run;

// Prints the usual console table and also keeps one run per benchmark name, so that CheckTargets
// can look the figures up once everything has finished.
class CollectingReporter final : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        // A failed run is not kept, so its target later finds nothing. With repetitions, the
        // single runs are reported first and the median last under the same key, so the median is
        // what stays. Mean and deviation are passed over.
        for (const auto& run : runs)
            if (!run.error_occurred &&
                (run.run_type == Run::RT_Iteration || run.aggregate_name == "median"))
                runs_[Key(run)] = run;
        ConsoleReporter::ReportRuns(runs);
    }

    /// The run whose name, without the suffixes Google Benchmark adds, is name.
    const Run* Find(const std::string& name) const {
        auto it = runs_.find(name);
        // The pointer leads into the map's own node, so it stays valid as long as the reporter
        // lives.
        return it == runs_.end() ? nullptr : &it->second;
    }

  private:
    // Leaves out the parts for iterations, repetitions and real time. BM_FormLoadSave with
    // argument 10 and five repetitions is thus filed as "BM_FormLoadSave/10", the name
    // CheckTargets asks for.
    static std::string Key(const Run& run) {
        std::string name = run.run_name.function_name;
        if (!run.run_name.args.empty()) name += "/" + run.run_name.args;
        return name;
    }
    std::map<std::string, Run> runs_;
};

// The adjusted time is per iteration and in the run's own unit, and the multiplier is units per
// second. A run of 12.5 ms gives 12.5 / 1000 = 0.0125, so runs registered in different units can
// be compared.
double Seconds(const Run& run) {
    return run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
}

// An absent counter reads as 0, which is why the memory targets also require a ratio above 0
// before they count as met.
double Counter(const Run& run, const std::string& name) {
    auto it = run.counters.find(name);
    return it == run.counters.end() ? 0.0 : it->second.value;
}

std::string CpuModel() {
    std::ifstream cpuinfo("/proc/cpuinfo");
    // The first match is enough for the report. If the file cannot be opened, the loop body never
    // runs and the fallback below is returned.
    for (std::string line; std::getline(cpuinfo, line);)
        if (line.rfind("model name", 0) == 0) {
            auto colon = line.find(':');
            // Skips the colon and the space after it.
            return colon == std::string::npos ? line : line.substr(colon + 2);
        }
    return "unknown CPU";
}

// A time in the unit that shows it best.
std::string Duration(double seconds) {
    char text[32];
    // For example, 0.0125 becomes "12.5 ms" and 0.00025 becomes "250.0 us".
    if (seconds >= 1)
        std::snprintf(text, sizeof text, "%.2f s", seconds);
    else if (seconds >= 1e-3)
        std::snprintf(text, sizeof text, "%.1f ms", seconds * 1e3);
    else
        std::snprintf(text, sizeof text, "%.1f us", seconds * 1e6);
    return text;
}

// A ratio with as many digits as it needs to be read against its target.
std::string Times(double ratio) {
    char text[32];
    std::snprintf(text, sizeof text, ratio >= 100 ? "%.0fx" : "%.2fx", ratio);
    return text;
}

// Prints the verdict lines and counts the misses; that count alone decides the exit status.
struct Verdicts {
    int missed = 0;
    void Say(std::optional<bool> met, const std::string& text) {
        // An empty optional means there was nothing to judge, which is different from false: it
        // prints "not run" and leaves missed as it is.
        const char* word = !met ? "not run" : *met ? "met" : "MISSED";
        if (met && !*met) ++missed;
        std::printf("  %-8s %s\n", word, text.c_str());
    }
};

// Each block below finds the runs it needs, says "not run" if it cannot judge without them, and
// otherwise formats one line and compares the figure with its limit. The limits appear both in the
// text and in the condition, so change them together.
int CheckTargets(const CollectingReporter& runs) {
    Verdicts v;
    char text[512];
    std::printf("\nTargets, on %u CPUs (%s):\n", std::thread::hardware_concurrency(),
                CpuModel().c_str());

    for (const char* shape : {"sparse", "stale"}) {
        const Run* run = runs.Find(std::string("BM_Lookups/") + shape + ":32768");
        // The plain count at 32768 is its formula's; the formula holds only if it matched
        // every uncapped run on the narrower ranges (a mismatch makes those runs errors).
        int checked = 0;
        // Counts how many of the three narrower ranges have a kept run; all three are needed
        // before the formula's figure is used.
        for (int width : {64, 256, 1024})
            checked += runs.Find(std::string("BM_PlainLookupFormula/") + shape + ":" +
                                 std::to_string(width)) != nullptr;
        if (!run || checked != 3) {
            v.Say(std::nullopt, std::string("lookups of a press, ") + shape);
            continue;
        }
        const double ours = Counter(*run, "ours_lookups");
        const double plain = Counter(*run, "plain_formula");
        // The plain count is accepted if the run stopped at its cap, or if it ended with exactly
        // the number the formula gives. Otherwise the target is missed, whatever the ratio.
        const bool reachedCap =
            Counter(*run, "plain_capped") != 0 || Counter(*run, "plain_lookups") == plain;
        // No lookup at all (a wizard without pages) is as few as there can be.
        const std::string fewer =
            ours > 0 ? std::to_string(static_cast<long long>(plain / ours)) + "x fewer" : "none";
        std::snprintf(text, sizeof text,
                      "lookups of a press, %s 0..32767: %.0f against the plain algorithms' %.0f "
                      "(run to %.0f, the rest by its formula), %s (target: at least 1000x "
                      "fewer)",
                      shape, ours, plain, Counter(*run, "plain_lookups"), fewer.c_str());
        // Multiplying instead of dividing keeps the test valid when ours is 0. With 4 lookups
        // against 8000, 8000 >= 4000 holds and the line says "2000x fewer".
        v.Say(reachedCap && plain >= 1000 * ours, text);
    }

    {
        // The dense press is the common base of both comparisons, so without it neither can be
        // judged.
        const Run* dense = runs.Find("BM_PressDense");
        for (const char* shape : {"Sparse", "Stale"}) {
            const Run* run = runs.Find(std::string("BM_Press") + shape);
            // Both names begin with S, so the second letter tells them apart.
            const std::string what = std::string("a press on a ") +
                                     (shape[1] == 'p' ? "sparse wizard (pages 0 and 32767)"
                                                      : "stale range (no page, 0..32767)");
            if (!run || !dense) {
                v.Say(std::nullopt, what);
                continue;
            }
            const double ratio = Seconds(*run) / Seconds(*dense);
            std::snprintf(text, sizeof text,
                          "%s: %s against %s on pages 0 and 1 with the same other controls, %s "
                          "(target: within 2x)",
                          what.c_str(), Duration(Seconds(*run)).c_str(),
                          Duration(Seconds(*dense)).c_str(), Times(ratio).c_str());
            v.Say(ratio <= 2.0, text);
        }
    }

    for (const char* family : {"BM_PressNavigate", "BM_PressMove"}) {
        std::vector<double> perControl;
        std::string figures;
        for (int pages : {100, 1000, 10000}) {
            const Run* run = runs.Find(std::string(family) + "/" + std::to_string(pages));
            // One absent size is enough to stop, since the check for three figures after the loop
            // then reports the family as not run.
            if (!run) break;
            // Dividing by the number of controls makes sizes comparable: 250 us over 1000 controls
            // is 250 ns each. A cost that grows faster than the form shows up as a rising figure.
            const double each = Seconds(*run) / Counter(*run, "controls");
            perControl.push_back(each);
            std::snprintf(text, sizeof text, "%s%d pages %.1f ns", figures.empty() ? "" : ", ",
                          pages, each * 1e9);
            figures += text;
        }
        if (perControl.size() != 3) {
            v.Say(std::nullopt, std::string("time per control, ") + family);
            continue;
        }
        // Largest over smallest, whichever size they belong to. Figures of 40, 44 and 50 ns are
        // 1.25x apart and meet the target.
        const double spread = *std::max_element(perControl.begin(), perControl.end()) /
                              *std::min_element(perControl.begin(), perControl.end());
        std::snprintf(text, sizeof text,
                      "time per control of a press, %s: %s; %.2fx apart (target: within 1.5x)",
                      family, figures.c_str(), spread);
        v.Say(spread <= 1.5, text);
    }

    {
        const Run* load = runs.Find("BM_FormLoadSave/10");
        const Run* plain = runs.Find("BM_PlainReadWrite/10");
        const double lowerBound = bench::FormLoadSaveLowerBound();
        // A load given up after its 1 MB probe ends as an error, so the reporter has no run of it.
        // The bound above 0 tells that case from a load that was filtered out. A probe of 2 s
        // gives a bound of 20 s for 10 MB.
        if (!load && plain && lowerBound > 0) {
            std::snprintf(text, sizeof text,
                          "10 MB form load and save: at least %.0f s (not run in full) against "
                          "%.1f ms for a plain read and write, over %.0fx (target: within 3x)",
                          lowerBound, Seconds(*plain) * 1e3, lowerBound / Seconds(*plain));
            // Giving up on the load counts as a miss in itself; the ratio to the bound is only
            // printed.
            v.Say(false, text);
        } else if (!load || !plain) {
            v.Say(std::nullopt, "10 MB form load and save");
        } else {
            const double ratio = Seconds(*load) / Seconds(*plain);
            std::snprintf(text, sizeof text,
                          "10 MB form load and save: %.1f ms against %.1f ms for a plain read "
                          "and write, %.2fx (target: within 3x)",
                          Seconds(*load) * 1e3, Seconds(*plain) * 1e3, ratio);
            v.Say(ratio <= 3.0, text);
        }
    }

    {
        const Run* run = runs.Find("BM_QuirePressMemory/11");
        if (!run) {
            v.Say(std::nullopt, "peak memory of quire press on an 11 MB form");
        } else {
            // The benchmark has already divided its highest peak by the form's size, so a 33 MB
            // peak on an 11 MB form is 3. The megabytes printed are units of 2^20 bytes.
            const double ratio = Counter(*run, "peak_ratio");
            std::snprintf(text, sizeof text,
                          "peak memory of quire press on an 11 MB form: %.1f MB for %.1f MB of "
                          "file, %s (target: at most 4x)",
                          Counter(*run, "peak_bytes") / (1 << 20),
                          Counter(*run, "file_bytes") / (1 << 20), Times(ratio).c_str());
            v.Say(ratio > 0 && ratio <= 4.0, text);
        }
    }

    // Each size gets its own verdict, so one can be missed or not run without affecting the other.
    for (const char* size : {"11", "30"}) {
        const Run* run = runs.Find(std::string("BM_QuireDeleteMemory/") + size);
        if (!run) {
            std::snprintf(text, sizeof text, "peak memory of quire press delete on a %s MB form",
                          size);
            v.Say(std::nullopt, text);
            continue;
        }
        const double ratio = Counter(*run, "peak_ratio");
        std::snprintf(text, sizeof text,
                      "peak memory of quire press delete on a %s MB form: %.1f MB for %.1f MB of "
                      "file, %s (target: at most 4x)",
                      size, Counter(*run, "peak_bytes") / (1 << 20),
                      Counter(*run, "file_bytes") / (1 << 20), Times(ratio).c_str());
        v.Say(ratio > 0 && ratio <= 4.0, text);
    }

    {
        const Run* forward = runs.Find("BM_QuireSmallControlsMemory/forward");
        const Run* removal = runs.Find("BM_QuireSmallControlsMemory/delete");
        if (!forward || !removal) {
            v.Say(std::nullopt, "peak memory of a delete of 300,000 small controls");
        } else {
            // Both presses start from the same generated form, so their peaks are compared
            // directly: 105 MB against 100 MB is 1.05 and passes.
            const double ratio = Counter(*removal, "peak_bytes") / Counter(*forward, "peak_bytes");
            std::snprintf(text, sizeof text,
                          "peak memory of a delete of 300,000 small controls: %.1f MB (%s the "
                          "file) against %.1f MB for \"Forward One Page\", %.2fx (target: within "
                          "1.1x)",
                          Counter(*removal, "peak_bytes") / (1 << 20),
                          Times(Counter(*removal, "peak_ratio")).c_str(),
                          Counter(*forward, "peak_bytes") / (1 << 20), ratio);
            v.Say(ratio > 0 && ratio <= 1.1, text);
        }
    }

    {
        std::string figures;
        double slowest = 0;
        for (const char* press : {"forward", "after", "delete"}) {
            const Run* run = runs.Find(std::string("BM_QuirePress/") + press);
            // Unlike the time per control, this target is judged on whichever presses ran; it is
            // "not run" only when none did.
            if (!run) continue;
            slowest = std::max(slowest, Seconds(*run));
            std::snprintf(text, sizeof text, "%s%s %.1f ms", figures.empty() ? "" : ", ", press,
                          Seconds(*run) * 1e3);
            figures += text;
        }
        if (figures.empty()) {
            v.Say(std::nullopt, "quire press on the example");
        } else {
            std::snprintf(text, sizeof text,
                          "quire press on the example, wall time: %s (target: under 30 ms)",
                          figures.c_str());
            // The slowest press decides: 12, 14 and 31 ms is a miss. The limit itself is excluded.
            v.Say(slowest < 0.030, text);
        }
    }

    // These verdicts come ready made, but pass through the same Say, so a miss among them also
    // makes the exit status 1.
    for (const bench::Verdict& verdict :
         bench::ProcessTargets([&](const std::string& name) { return runs.Find(name); }))
        v.Say(verdict.met, verdict.text);
    return v.missed ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Handled before any benchmark setup, because the measured child's peak includes that of the
    // process it starts from, which must therefore stay small.
    if (argc > 1 && std::string_view(argv[1]) == "--measure-peak")
        return bench::MeasurePeak(argc, argv);
    // Repetitions of different benchmarks interleaved, unless asked otherwise: on a shared
    // machine a slow minute then spreads over every size instead of landing on one.
    std::vector<char*> args(argv, argv + argc);
    // An array rather than a literal, because the argument list holds pointers to non-const char.
    static char interleave[] = "--benchmark_enable_random_interleaving=true";
    // Matches on the start of the flag, so a caller's own setting is kept whatever its value.
    if (std::none_of(args.begin(), args.end(), [](const char* a) {
            return std::string_view(a).starts_with("--benchmark_enable_random_interleaving");
        }))
        args.insert(args.begin() + 1, interleave);
    // Counted before the closing null pointer is added, so that argv[argc] is null as the
    // convention for main has it.
    argc = static_cast<int>(args.size());
    args.push_back(nullptr);
    argv = args.data();
    // Takes the flags it knows out of argv and lowers argc. Since argv points into args, the
    // vector must not grow from here on.
    benchmark::Initialize(&argc, argv);
    // Whatever is left was not understood. Status 2 keeps a bad command line apart from a missed
    // target.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
    // If the first call returns false, the second is not made. The other benchmarks still run.
    if (!bench::RegisterCliBenchmarks() || !bench::RegisterProcessBenchmarks())
        std::printf("quire or the example project is missing: the end-to-end press is skipped\n");
    // Must outlive CheckTargets, which reads the runs through pointers into it.
    CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const int status = CheckTargets(reporter);
    benchmark::Shutdown();
    return status;
}
