// Button presses through the document's Click, on the design host's model: time per press on
// wizards of 10 to 10,000 pages, on pages at 0 and 32767, on a pageless wizard with a stale
// range; and the host lookups of a press next to those of the plain page algorithms.
#include <algorithm>
#include <limits>
#include <string>

#include "bench_support.h"
#include "literal_navigator.h"
#include "recording_host.h"

namespace bench {

using platform::Ref;
using platform::Variant;

WizardForm::WizardForm(const std::vector<std::int32_t>& indexes, std::int32_t activePage,
                       int otherControls) {
    designer = host::Designer::Create("Form1");
    // The buttons and labels a wizard form has beside the wizard, before it in file order.
    for (int i = 0; i < otherControls; ++i)
        designer->AddControl(i % 2 ? "VB.Label" : "VB.CommandButton",
                             (i % 2 ? "lblNote" : "cmdAction") + std::to_string(i), std::nullopt,
                             nullptr,
                             {{"Caption", Variant("Note " + std::to_string(i))},
                              {"Left", Variant(120 * i)},
                              {"Top", Variant(4200)}});
    wizard = designer->AddControl(
        host::kWizardProgId, "Wizard1", std::nullopt, nullptr,
        {{"PageControl", Variant("Pages")}, {"ActivePage", Variant(activePage)}});
    pages.reserve(indexes.size());
    for (std::int32_t i : indexes)
        pages.push_back(designer->AddControl(host::kPageProgId, "Pages", i, wizard,
                                             {{"Left", Variant(0)},
                                              {"Top", Variant(0)},
                                              {"Width", Variant(6615)},
                                              {"Height", Variant(3975)}}));
}

WizardForm WizardForm::Consecutive(std::int32_t count, std::int32_t activePage) {
    std::vector<std::int32_t> indexes(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i) indexes[static_cast<std::size_t>(i)] = i;
    return WizardForm(indexes, activePage);
}

std::shared_ptr<Navigator> OpenNavigator(const Ref<platform::VBControl>& wizard) {
    auto doc = std::make_shared<Navigator>();
    doc->Initialize();
    doc->CurrentWizard(wizard);
    return doc;
}

namespace {

// The machine may be shared: the targets are checked on the median of several runs.
constexpr int kRepetitions = 7;

// Controls besides the wizard and its pages on the forms of the sparse and stale presses.
constexpr int kOtherControls = 8;

void ClearLogNowAndThen(benchmark::State& state, host::Designer& designer) {
    if (designer.Log().size() < 4096) return;
    state.PauseTiming();
    designer.ClearLog();
    state.ResumeTiming();
}

void CountControls(benchmark::State& state, const host::Designer& designer) {
    state.counters["controls"] = static_cast<double>(designer.ControlCount());
    // Seconds per control and press; the console shows it as a time.
    state.counters["per_control"] = benchmark::Counter(
        static_cast<double>(designer.ControlCount()),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Presses two buttons in turn on a wizard of range(0) consecutive pages, the second undoing
// the first, so that every press finds the same form.
void PressInTurn(benchmark::State& state, std::int16_t first, std::int16_t second) {
    const auto count = static_cast<std::int32_t>(state.range(0));
    YesBoxes boxes;
    WizardForm form = WizardForm::Consecutive(count, count / 2);
    auto doc = OpenNavigator(form.wizard);
    int press = 0;
    for (auto _ : state) {
        doc->Click("cmdNav", (press++ % 2) ? second : first);
        ClearLogNowAndThen(state, *form.designer);
    }
    if (boxes.shown) state.SkipWithError(("a box was shown: " + boxes.last).c_str());
    CountControls(state, *form.designer);
}

// "Forward One Page" and "Back One Page" in turn.
void BM_PressNavigate(benchmark::State& state) {
    PressInTurn(state, 2, 1);
}
BENCHMARK(BM_PressNavigate)
    ->Arg(10)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(kRepetitions);

// "Move Page Towards End" and "Move Page Towards Beginning" in turn: a search, two page
// lookups by enumeration and three Index writes besides the frame.
void BM_PressMove(benchmark::State& state) {
    PressInTurn(state, 4, 5);
}
BENCHMARK(BM_PressMove)
    ->Arg(10)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(kRepetitions);

// A press of "Move To First Page" on a wizard of two pages besides the same other controls:
// pages at 0 and 1 (dense); at 0 and 32767, so that every press first closes the gap of 32766
// indexes (sparse); or no page at all, with the range 0..32767 that a press on another wizard
// left (stale: the scans find no page, so the range stays for every press). What a press costs
// should grow with the controls and pages, not with the width of the index range, so the
// sparse and stale presses are held against the dense one. Every shape runs the same loop:
// after each press, outside the timing, the form is checked and put back as it was.
enum class Spread { Dense, Sparse, Stale };

void PressSpread(benchmark::State& state, Spread spread) {
    YesBoxes boxes;
    std::vector<std::int32_t> indexes;
    if (spread == Spread::Dense) indexes = {0, 1};
    if (spread == Spread::Sparse) indexes = {0, 32767};
    WizardForm form(indexes, 0, kOtherControls);
    auto doc = OpenNavigator(form.wizard);
    if (spread == Spread::Stale) {
        doc->mlngFirstPage = 0;
        doc->mlngLastPage = 32767;
    }
    const Ref<platform::Property> farIndex =
        form.pages.empty() ? nullptr : form.pages[1]->GetProperties()->Item("Index");
    for (auto _ : state) {
        doc->Click("cmdNav", 0);
        state.PauseTiming();
        if (farIndex && farIndex->Value() != Variant(1))
            state.SkipWithError("the second page is not at 1 after the press");
        if (spread == Spread::Sparse) farIndex->SetValue(Variant(32767));
        if (spread == Spread::Stale && doc->mlngLastPage != 32767)
            state.SkipWithError("the range changed");
        form.designer->ClearLog();
        state.ResumeTiming();
    }
    if (boxes.shown) state.SkipWithError(("a box was shown: " + boxes.last).c_str());
    CountControls(state, *form.designer);
}

void BM_PressDense(benchmark::State& state) {
    PressSpread(state, Spread::Dense);
}
BENCHMARK(BM_PressDense)->Unit(benchmark::kMicrosecond)->Repetitions(kRepetitions);

void BM_PressSparse(benchmark::State& state) {
    PressSpread(state, Spread::Sparse);
}
BENCHMARK(BM_PressSparse)->Unit(benchmark::kMicrosecond)->Repetitions(kRepetitions);

void BM_PressStale(benchmark::State& state) {
    PressSpread(state, Spread::Stale);
}
BENCHMARK(BM_PressStale)->Unit(benchmark::kMicrosecond)->Repetitions(kRepetitions);

// ---------------------------------------------------------------------------------------
// Lookups: the add-in's press and the plain algorithms' press on the same form, counted by a
// recording host. On the sparse and stale forms the plain press would make about 5.4e8
// lookups, some forty minutes through the host's failing lookups, so it is stopped after
// kPlainLookupCap (counter plain_capped = 1); its full count comes from its formula, which
// BM_PlainLookupFormula checks against uncapped runs on narrower ranges.

constexpr std::uint64_t kPlainLookupCap = std::uint64_t{1} << 20;

enum class Shape { Consecutive, Sparse, Stale };

struct LookupCase {
    Shape shape;
    std::int32_t width;  // pages (Consecutive) or the width of the page range
};

// The form of a case: pages 0 .. width - 1; pages at 0 and width - 1; or no page and the range
// 0 .. width - 1 left by another wizard.
std::vector<std::int32_t> PagesOf(const LookupCase& c) {
    switch (c.shape) {
        case Shape::Consecutive: {
            std::vector<std::int32_t> out(static_cast<std::size_t>(c.width));
            for (std::int32_t i = 0; i < c.width; ++i) out[static_cast<std::size_t>(i)] = i;
            return out;
        }
        case Shape::Sparse:
            return {0, c.width - 1};
        case Shape::Stale:
            return {};
    }
    return {};
}

template <class Nav>
void LeaveStaleRange(Nav& nav, const LookupCase& c) {
    if (c.shape != Shape::Stale) return;
    nav.mlngFirstPage = 0;
    nav.mlngLastPage = c.width - 1;
}

// The plain press's lookups: one for the page at ActivePage, which the press follows through
// the compaction, and in the compaction one per index of the range, and at every index no page
// holds, one per index above it. Sparse: only index 1 is free before the far page moves down
// to it, every index from 2 up after. Stale: every index is free.
double PlainLookupFormula(const LookupCase& c) {
    const double r = c.width;
    switch (c.shape) {
        case Shape::Consecutive:
            return 1 + r;
        case Shape::Sparse:
            return 1 + r + (r - 1) * (r - 2) / 2;
        case Shape::Stale:
            return 1 + r + r * (r - 1) / 2;
    }
    return 0;
}

struct Counted {
    double lookups = 0, calls = 0;
    bool capped = false;
    std::vector<std::string> record;
};

Counted PressOurs(const LookupCase& c) {
    WizardForm form(PagesOf(c), 0);
    oracle::RecordingHost recording;
    auto doc = OpenNavigator(recording.Wrap(form.wizard));
    LeaveStaleRange(*doc, c);
    doc->Click("cmdNav", 0);
    return {static_cast<double>(recording.Calls().lookups),
            static_cast<double>(recording.Calls().Total()), false, recording.Record()};
}

Counted PressPlain(const LookupCase& c, std::uint64_t cap) {
    WizardForm form(PagesOf(c), 0);
    oracle::Faults faults;
    faults.lookupBudget = cap;
    oracle::RecordingHost recording(faults);
    oracle::LiteralNavigator plain;
    plain.CurrentWizard(recording.Wrap(form.wizard));
    LeaveStaleRange(plain, c);
    Counted counted;
    try {
        plain.Press(0);
    } catch (const oracle::LookupBudgetExhausted&) {
        counted.capped = true;
    }
    counted.lookups = static_cast<double>(std::min(recording.Calls().lookups, cap));
    counted.calls = static_cast<double>(recording.Calls().Total());
    counted.record = recording.Record();
    return counted;
}

void BM_Lookups(benchmark::State& state, const LookupCase& c) {
    YesBoxes boxes;
    Counted ours, plain;
    for (auto _ : state) {
        ours = PressOurs(c);
        plain = PressPlain(c, kPlainLookupCap);
    }
    if (!plain.capped && ours.record != plain.record)
        state.SkipWithError("the two presses wrote differently");
    if (boxes.shown) state.SkipWithError(("a box was shown: " + boxes.last).c_str());
    state.counters["ours_lookups"] = ours.lookups;
    state.counters["ours_calls"] = ours.calls;
    state.counters["plain_lookups"] = plain.lookups;
    state.counters["plain_calls"] = plain.calls;
    state.counters["plain_capped"] = plain.capped;
    state.counters["plain_formula"] = PlainLookupFormula(c);
    state.counters["lookup_ratio"] = PlainLookupFormula(c) / ours.lookups;
}

// The formula against uncapped plain presses on the same shapes, narrower.
void BM_PlainLookupFormula(benchmark::State& state, const LookupCase& c) {
    YesBoxes boxes;
    Counted plain;
    for (auto _ : state) plain = PressPlain(c, std::numeric_limits<std::uint64_t>::max());
    state.counters["plain_lookups"] = plain.lookups;
    state.counters["plain_formula"] = PlainLookupFormula(c);
    if (plain.lookups != PlainLookupFormula(c)) state.SkipWithError("the formula is wrong");
}

const char* ShapeName(Shape shape) {
    switch (shape) {
        case Shape::Consecutive:
            return "pages";
        case Shape::Sparse:
            return "sparse";
        case Shape::Stale:
            return "stale";
    }
    return "";
}

const bool kLookupsRegistered = [] {
    static const LookupCase kCases[] = {
        {Shape::Consecutive, 10},    {Shape::Consecutive, 100}, {Shape::Consecutive, 1000},
        {Shape::Consecutive, 10000}, {Shape::Sparse, 32768},    {Shape::Stale, 32768},
    };
    for (const auto& c : kCases)
        benchmark::RegisterBenchmark(
            (std::string("BM_Lookups/") + ShapeName(c.shape) + ":" + std::to_string(c.width))
                .c_str(),
            [&c](benchmark::State& state) { BM_Lookups(state, c); })
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
    static const LookupCase kNarrower[] = {
        {Shape::Sparse, 64}, {Shape::Sparse, 256}, {Shape::Sparse, 1024},
        {Shape::Stale, 64},  {Shape::Stale, 256},  {Shape::Stale, 1024},
    };
    for (const auto& c : kNarrower)
        benchmark::RegisterBenchmark(
            (std::string("BM_PlainLookupFormula/") + ShapeName(c.shape) + ":" +
             std::to_string(c.width))
                .c_str(),
            [&c](benchmark::State& state) { BM_PlainLookupFormula(state, c); })
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
    return true;
}();

}  // namespace
}  // namespace bench
