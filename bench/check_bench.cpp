// `quire check` over a tree of generated forms: the walk, and every form read and checked on
// the pool of threads, with one thread and with one per processor. Every fourth form has an
// index gap, so that the findings are made and their lines counted as a real run does.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "bench_support.h"
#include "cli/check.h"

namespace bench {
namespace {

namespace fs = std::filesystem;

constexpr int kForms = 2000;
constexpr std::size_t kFormBytes = 48 << 10;

// The tree is made once for the process, 2,000 forms of two or three pages in 40 folders,
// and removed when it ends.
struct TreeFolder {
    fs::path root;
    TreeFolder() {
        std::string pattern = (fs::temp_directory_path() / "quire-check-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) return;
        root = pattern;
        const std::string clean = GenerateForm(kFormBytes);
        std::string gap = clean;
        const std::string second = "Index           =   1\r\n";
        if (auto at = gap.find(second); at != std::string::npos)
            gap.replace(at, second.size(), "Index           =   3\r\n");
        for (int i = 0; i < kForms; ++i) {
            const fs::path folder = root / ("dir" + std::to_string(i % 40));
            fs::create_directories(folder);
            std::ofstream(folder / ("frm" + std::to_string(i) + ".frm"), std::ios::binary)
                << (i % 4 == 0 ? gap : clean);
        }
    }
    ~TreeFolder() {
        std::error_code ignored;
        if (!root.empty()) fs::remove_all(root, ignored);
    }
};

const fs::path& Tree() {
    static const TreeFolder tree;
    return tree.root;
}

void BM_CheckTree(benchmark::State& state) {
    if (Tree().empty()) {
        state.SkipWithError("cannot make the tree of forms");
        return;
    }
    const unsigned jobs = state.range(0) == 0 ? std::max(1u, std::thread::hardware_concurrency())
                                              : static_cast<unsigned>(state.range(0));
    std::size_t findings = 0;
    for (auto _ : state) {
        const auto plan = cli::PlanCheck({Tree()}, formfile::CodePage::Windows1252);
        const auto results = cli::CheckForms(plan.forms, jobs);
        findings = 0;
        for (const auto& result : results) findings += result.findings.size();
        benchmark::DoNotOptimize(findings);
    }
    if (findings != kForms / 4) state.SkipWithError("the gaps were not all found");
    state.counters["forms"] = kForms;
    state.counters["jobs"] = jobs;
    state.counters["forms_per_second"] =
        benchmark::Counter(kForms, benchmark::Counter::kIsIterationInvariantRate);
}
// 0: one thread per processor.
BENCHMARK(BM_CheckTree)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace bench
