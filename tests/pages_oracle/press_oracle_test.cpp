// Button presses of the navigator held against the plain, step-by-step page algorithms: on
// random forms (gaps, stale page ranges, pages whose Index writes or removal the host refuses,
// lookups that fail, pages removed beforehand, wizards that refuse or fix their page
// properties, event sinks that change the current wizard or fail), both make the same
// requests to the host, in the same order, and show the same boxes and labels.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "host/model/designer.h"
#include "literal_navigator.h"
#include "navigator/docQuire.h"
#include "recording_host.h"
#include "support/fake_services.h"
#include "support/fixture_wizard.h"

namespace {

using oracle::Faults;
using oracle::LiteralNavigator;
using oracle::RecordingHost;
using platform::Ref;
using platform::Variant;
using platform::VBControl;

class OpenDoc : public navigator::docQuire {
  public:
    using docQuire::mlngFirstPage;
    using docQuire::mlngLastPage;
};

// ---------------------------------------------------------------------------------------
// Random forms

struct PagePlan {
    int index;
    std::string name;  // "Pages", or another spelling that the host takes for the same array
    bool topLevel;     // outside the wizard
    bool withChild;    // holds a label of its own
};

enum class SinkAction { None, Nothing, OtherWizard, SameWizardAgain, Fail };

struct Scenario {
    std::uint32_t seed = 0;
    std::string pageControl = "Pages";
    std::vector<PagePlan> pages;  // file order
    std::vector<int> others;      // indexes of a second array, "Other", interleaved
    int activePage = 0;
    int behaviour = 0;  // 0 default, 1 fixed range, 2 refuses ActivePage, 3 accepts
    int fixedFirst = 0, fixedLast = 0;
    std::vector<int> removedBefore;  // positions in pages, removed before the first press
    bool staleRange = false;
    int rangeFirst = 0, rangeLast = 0;
    std::vector<int> stuck, fixed;  // positions in pages: refused Index writes, removals
    std::vector<int> blind;         // indexes at which lookups fail
    SinkAction sinkAction = SinkAction::None;
    int sinkAfter = 0;  // the event that triggers it, counted from 1
    std::vector<int> buttons;
    std::vector<int> answers;

    std::string Describe() const {
        std::ostringstream out;
        out << "seed " << seed << ": PageControl \"" << pageControl << "\", pages";
        for (const auto& p : pages) out << ' ' << p.name << '(' << p.index << ')';
        out << ", ActivePage " << activePage << ", behaviour " << behaviour;
        if (staleRange) out << ", range " << rangeFirst << ".." << rangeLast;
        out << ", buttons";
        for (int b : buttons) out << ' ' << b;
        return out.str();
    }
};

// wide: pages scattered over a few hundred indexes (the plain algorithms' cost grows with the
// square of the range), and now and then no page at all under a range left from before.
Scenario RandomScenario(std::uint32_t seed, bool wide = false) {
    std::mt19937 rng(seed);
    const auto pick = [&](int lo, int hi) {
        return std::uniform_int_distribution<int>(lo, hi)(rng);
    };
    const auto chance = [&](int percent) { return pick(1, 100) <= percent; };

    Scenario s;
    s.seed = seed;
    // Mostly small indexes with gaps; now and then a crowd at the top of the index space, where
    // opening a gap runs into the host's limit.
    const int spread =
        wide ? std::array{120, 250}[pick(0, 1)] : std::array{5, 10, 24, 60}[pick(0, 3)];
    const int base = chance(10) ? 32767 - spread : 0;
    const int count = wide && chance(35) ? 0 : pick(0, std::min(spread, 9));
    std::vector<int> indexes(static_cast<std::size_t>(spread) + 1);
    for (int i = 0; i <= spread; ++i) indexes[static_cast<std::size_t>(i)] = base + i;
    std::shuffle(indexes.begin(), indexes.end(), rng);
    for (int k = 0; k < count; ++k) {
        PagePlan p{indexes[static_cast<std::size_t>(k)], "Pages", chance(10), chance(20)};
        if (chance(8)) p.name = "PAGES";
        s.pages.push_back(p);
    }
    for (int k = pick(0, 3); k > 0; --k) s.others.push_back(base + pick(0, spread));
    std::sort(s.others.begin(), s.others.end());
    s.others.erase(std::unique(s.others.begin(), s.others.end()), s.others.end());

    const int which = pick(1, 100);
    if (which <= 4)
        s.pageControl = "";
    else if (which <= 8)
        s.pageControl = "pages";  // another spelling of the array's name
    else if (which <= 11)
        s.pageControl = "Missing";
    else if (which <= 13)
        s.pageControl = "Other";

    s.activePage = base + pick(-2, spread + 2);
    s.behaviour = chance(70) ? 0 : pick(1, 3);
    s.fixedFirst = base + pick(-1, spread);
    s.fixedLast = s.fixedFirst + pick(-2, spread);

    for (std::size_t k = 0; k < s.pages.size(); ++k) {
        if (chance(12)) s.removedBefore.push_back(static_cast<int>(k));
        if (chance(15)) s.stuck.push_back(static_cast<int>(k));
        if (chance(10)) s.fixed.push_back(static_cast<int>(k));
    }
    for (int i = base - 1; i <= base + spread + 1; ++i)
        if (chance(4)) s.blind.push_back(i);
    if (chance(40) || (wide && s.pages.empty())) {
        s.staleRange = true;
        s.rangeFirst = base + pick(-2, spread);
        s.rangeLast = s.rangeFirst + pick(0, spread + 4);
    }
    if (chance(15)) {
        s.sinkAction = static_cast<SinkAction>(pick(1, 4));
        s.sinkAfter = pick(1, 6);
    }
    for (int k = pick(1, 4); k > 0; --k) s.buttons.push_back(pick(0, 8));
    for (int k = 0; k < 8; ++k) s.answers.push_back(chance(65) ? platform::vbYes : platform::vbNo);
    return s;
}

// One side of the comparison: the form built from the scenario, behind a recording host, with
// whatever sink the scenario asks for.
struct Side : platform::ControlsEventsSink {
    Ref<host::Designer> designer;
    Ref<host::ControlNode> wizard, otherWizard;
    std::unique_ptr<RecordingHost> host;
    std::function<void(Ref<VBControl>)> setCurrentWizard;
    SinkAction sinkAction = SinkAction::None;
    int sinkAfter = 0, events = 0;
    platform::Subscription subscription;

    explicit Side(const Scenario& s) {
        designer = host::Designer::Create("Form1");
        wizard = designer->AddControl(
            host::kWizardProgId, "Wizard1", std::nullopt, nullptr,
            {{"PageControl", Variant(s.pageControl)}, {"ActivePage", Variant(s.activePage)}});
        otherWizard =
            designer->AddControl(host::kWizardProgId, "Wizard2", std::nullopt, nullptr,
                                 {{"PageControl", Variant("More")}, {"ActivePage", Variant(1)}});
        designer->AddControl(host::kPageProgId, "More", 1, otherWizard, {{"Tag", Variant("m1")}});
        std::vector<Ref<host::ControlNode>> pages;
        std::size_t other = 0;
        for (std::size_t k = 0; k < s.pages.size(); ++k) {
            if (other < s.others.size() && k % 2 == 1)
                designer->AddControl("VB.Label", "Other", s.others[other++], nullptr,
                                     {{"Tag", Variant("o" + std::to_string(other))}});
            const auto& p = s.pages[k];
            auto page = designer->AddControl(host::kPageProgId, p.name, p.index,
                                             p.topLevel ? nullptr : wizard,
                                             {{"Left", Variant(10 + p.index)},
                                              {"Top", Variant(20)},
                                              {"Width", Variant(3000)},
                                              {"Height", Variant(2000 + p.index)},
                                              {"Tag", Variant("t" + std::to_string(k))}});
            if (p.withChild)
                designer->AddControl("VB.Label", "Label" + std::to_string(k), std::nullopt, page);
            pages.push_back(page);
        }
        while (other < s.others.size())
            designer->AddControl("VB.Label", "Other", s.others[other++], nullptr,
                                 {{"Tag", Variant("o" + std::to_string(other))}});
        switch (s.behaviour) {
            case 1:
                designer->SetWizardBehaviour(
                    testing_support::FixtureWizardBehaviour::FixedRange(s.fixedFirst, s.fixedLast));
                break;
            case 2:
                designer->SetWizardBehaviour(
                    testing_support::FixtureWizardBehaviour::RefusingActivePage());
                break;
            case 3:
                designer->SetWizardBehaviour(
                    testing_support::FixtureWizardBehaviour::AcceptingActivePage());
                break;
            default:
                break;
        }
        for (int k : s.removedBefore)
            designer->Controls()->Remove(pages[static_cast<std::size_t>(k)]);
        designer->ClearLog();

        Faults faults;
        for (int k : s.stuck) faults.stuckTags.insert("t" + std::to_string(k));
        for (int k : s.fixed) faults.fixedTags.insert("t" + std::to_string(k));
        faults.blindIndexes.insert(s.blind.begin(), s.blind.end());
        host = std::make_unique<RecordingHost>(faults);
        sinkAction = s.sinkAction;
        sinkAfter = s.sinkAfter;
        subscription = designer->AdviseControlEvents(this);
    }

    void Fired() {
        if (++events != sinkAfter) return;
        switch (sinkAction) {
            case SinkAction::Nothing:
                setCurrentWizard(nullptr);
                break;
            case SinkAction::OtherWizard:
                setCurrentWizard(host->Wrap(otherWizard));
                break;
            case SinkAction::SameWizardAgain:
                setCurrentWizard(host->Wrap(wizard));
                break;
            case SinkAction::Fail:
                platform::Raise(platform::kErrAutomation);
            case SinkAction::None:
                break;
        }
    }
    void ItemAdded(const Ref<VBControl>&) override { Fired(); }
    void ItemRemoved(const Ref<VBControl>&) override { Fired(); }
    void ItemRenamed(const Ref<VBControl>&, const std::string&, std::int32_t) override { Fired(); }

    // Every control in file order with its name, index and tag, and the model's own log.
    std::string Form() const {
        std::string out;
        designer->ForEachControl([&](const host::ControlNode& node, int depth) {
            auto tag = node.PropertyValue("Tag");
            out += std::string(static_cast<std::size_t>(depth), ' ') + node.ControlName() +
                   (node.ArrayIndex() ? "(" + std::to_string(*node.ArrayIndex()) + ")" : "") + " " +
                   (tag ? tag->ToString() : "") + "\n";
        });
        return out;
    }
    std::vector<std::string> ModelLog() const {
        std::vector<std::string> out;
        for (const auto& e : designer->Log())
            out.push_back(std::to_string(static_cast<int>(e.kind)) + " " + e.control + "(" +
                          std::to_string(e.index) + ")." + e.property + "=" + e.value.ToString() +
                          " " + e.progId + " #" + std::to_string(e.error));
        return out;
    }
};

// What one press showed.
struct Seen {
    std::vector<std::string> record;
    std::vector<std::string> boxes;
    std::string label;
    bool enabled = false;
    std::int32_t first = 0, last = 0;
    std::uint64_t lookups = 0;
};

std::vector<std::string> Boxes(const testing_support::ScriptedMessageBox& boxes) {
    std::vector<std::string> out;
    for (const auto& b : boxes.Shown())
        out.push_back(b.text + " |" + std::to_string(b.style) + "|" + b.title + "|" +
                      std::to_string(b.answer));
    return out;
}

constexpr std::uint64_t kLiteralLookupBudget = 300'000;

template <class Navigator>
void PrepareRange(Navigator& nav, const Scenario& s) {
    if (!s.staleRange) return;
    nav.mlngFirstPage = s.rangeFirst;
    nav.mlngLastPage = s.rangeLast;
}

std::vector<Seen> RunOurs(const Scenario& s, Side& side) {
    testing_support::FakeServices services;
    auto doc = std::make_shared<OpenDoc>();
    doc->Initialize();
    side.setCurrentWizard = [&](Ref<VBControl> w) { doc->CurrentWizard(w); };
    doc->CurrentWizard(side.host->Wrap(side.wizard));
    PrepareRange(*doc, s);
    std::vector<Seen> seen;
    for (int button : s.buttons) {
        Seen press;
        const std::vector<platform::ControlView> views = doc->Controls();
        press.enabled = views[static_cast<std::size_t>(button)].enabled;
        if (press.enabled) {
            services.messageBox.Clear();
            for (std::size_t k = 0; k < s.answers.size(); ++k)
                services.messageBox.Answer({s.answers[k]});
            side.host->ResetCalls();
            doc->Click("cmdNav", button);
            press.lookups = side.host->Calls().lookups;
        }
        press.record = side.host->Record();
        side.host->ClearRecord();
        press.boxes = Boxes(services.messageBox);
        for (const auto& v : doc->Controls())
            if (v.name == "lblPage") press.label = v.caption;
        press.first = doc->mlngFirstPage;
        press.last = doc->mlngLastPage;
        seen.push_back(std::move(press));
    }
    doc->Terminate();
    return seen;
}

std::vector<Seen> RunLiteral(const Scenario& s, Side& side,
                             std::uint64_t budget = kLiteralLookupBudget) {
    testing_support::FakeServices services;
    LiteralNavigator nav;
    side.setCurrentWizard = [&](Ref<VBControl> w) { nav.CurrentWizard(std::move(w)); };
    nav.CurrentWizard(side.host->Wrap(side.wizard));
    PrepareRange(nav, s);
    std::vector<Seen> seen;
    for (int button : s.buttons) {
        Seen press;
        press.enabled = nav.Enabled();
        if (press.enabled) {
            services.messageBox.Clear();
            for (std::size_t k = 0; k < s.answers.size(); ++k)
                services.messageBox.Answer({s.answers[k]});
            // A page inserted far from the others can stretch the range to thousands of
            // indexes, which the plain algorithm takes minutes over: such a press ends the
            // comparison.
            side.host->ResetCalls();
            side.host->GetFaults().lookupBudget = budget;
            try {
                nav.Press(static_cast<std::int16_t>(button));
            } catch (const oracle::LookupBudgetExhausted&) {
                break;
            }
        }
        press.record = side.host->Record();
        side.host->ClearRecord();
        press.boxes = Boxes(services.messageBox);
        press.label = nav.Label();
        press.first = nav.mlngFirstPage;
        press.last = nav.mlngLastPage;
        seen.push_back(std::move(press));
    }
    return seen;
}

// Runs the scenario on both sides and compares; returns what our side showed.
std::vector<Seen> ExpectSame(const Scenario& s, std::uint64_t budget = kLiteralLookupBudget) {
    SCOPED_TRACE(s.Describe());
    Side ours(s), literal(s);
    std::vector<Seen> a = RunOurs(s, ours);
    const std::vector<Seen> b = RunLiteral(s, literal, budget);
    // The plain side stops short only when its budget ran out.
    EXPECT_LE(b.size(), a.size());
    for (std::size_t k = 0; k < b.size(); ++k) {
        SCOPED_TRACE("press " + std::to_string(k + 1) + ", button " + std::to_string(s.buttons[k]));
        EXPECT_EQ(a[k].enabled, b[k].enabled);
        EXPECT_EQ(a[k].record, b[k].record);
        EXPECT_EQ(a[k].boxes, b[k].boxes);
        EXPECT_EQ(a[k].label, b[k].label);
        EXPECT_EQ(a[k].first, b[k].first);
        EXPECT_EQ(a[k].last, b[k].last);
    }
    if (b.size() == a.size()) {
        EXPECT_EQ(ours.ModelLog(), literal.ModelLog());
        EXPECT_EQ(ours.Form(), literal.Form());
    } else {
        a.resize(b.size());
    }
    return a;
}

// Whether one press asked for the same refused Index write twice: a page that a walk could not
// move, asked again by a later walk of the same compaction.
bool AskedAgain(const Seen& press) {
    std::vector<std::string> refused;
    for (const auto& line : press.record)
        if (line.starts_with("!") && line.find(".Index=") != std::string::npos)
            refused.push_back(line.substr(0, line.find(".Index=")));
    std::sort(refused.begin(), refused.end());
    return std::adjacent_find(refused.begin(), refused.end()) != refused.end();
}

// Where the plain algorithm gave up, ours still made a few lookups per page and per Index
// write, however wide the range and however far out ActivePage.
void ExpectFewLookups(const Scenario& s, std::size_t pressed) {
    Side side(s);
    const std::vector<Seen> ours = RunOurs(s, side);
    const Seen& press = ours[pressed];
    std::uint64_t indexWrites = 0;
    for (const auto& line : press.record) indexWrites += line.find(".Index=") != std::string::npos;
    EXPECT_LE(press.lookups, 4 * (s.pages.size() + 1) + 2 * indexWrites) << s.Describe();
}

TEST(PressOracle, RandomFormsGetTheSameRequestsInTheSameOrder) {
    // Seeded: the same forms on every run. What the forms reached is counted, so that a
    // generator that stopped producing the hard cases does not pass unnoticed.
    int askedAgain = 0, sinks = 0, stale = 0, removals = 0, cut = 0;
    for (std::uint32_t seed = 1; seed <= 3000; ++seed) {
        const Scenario s = RandomScenario(seed);
        const std::vector<Seen> seen = ExpectSame(s);
        if (HasFailure()) return;  // the first differing form tells the story
        sinks += s.sinkAction != SinkAction::None;
        stale += s.staleRange;
        bool removed = false, again = false;
        for (const auto& press : seen) {
            again = again || AskedAgain(press);
            for (const auto& line : press.record) removed = removed || line.starts_with("-");
        }
        askedAgain += again;
        removals += removed;
        if (seen.size() < s.buttons.size()) {
            ++cut;
            ExpectFewLookups(s, seen.size());
        }
    }
    EXPECT_GE(askedAgain, 30);
    EXPECT_GE(sinks, 300);
    EXPECT_GE(stale, 1000);
    EXPECT_GE(removals, 100);
    EXPECT_LE(cut, 60);
    std::printf(
        "forms: %d with a page asked twice, %d with a sink, %d with a stale range, "
        "%d with a removal, %d cut short\n",
        askedAgain, sinks, stale, removals, cut);
}

TEST(PressOracle, SparseAndStaleFormsGetTheSameRequestsInTheSameOrder) {
    // Where the compaction learns which indexes are held without looking at each one.
    int sparse = 0, stale = 0;
    for (std::uint32_t seed = 1; seed <= 40; ++seed) {
        const Scenario s = RandomScenario(seed, true);
        const std::vector<Seen> seen = ExpectSame(s);
        if (HasFailure()) return;
        std::vector<int> indexes;
        for (const auto& p : s.pages) indexes.push_back(p.index);
        std::sort(indexes.begin(), indexes.end());
        for (std::size_t k = 1; k < indexes.size(); ++k)
            if (indexes[k] - indexes[k - 1] > 50) {
                ++sparse;
                break;
            }
        stale += s.pages.empty() && s.staleRange && s.rangeLast - s.rangeFirst > 50;
    }
    EXPECT_GE(sparse, 10);
    EXPECT_GE(stale, 3);
    std::printf("wide forms: %d with a gap over 50 indexes, %d without pages under a stale range\n",
                sparse, stale);
}

// A hand-edited ActivePage far below or above the pages: the insertions walk from it down to
// the pages, which the plain walk does one index at a time. Where its budget lets it finish,
// both sides make the same requests; further out (to the ends of a Long) ours stays within a
// few lookups per page.
TEST(PressOracle, FarOutActivePageGetsTheSameRequestsInTheSameOrder) {
    constexpr std::array<std::int32_t, 8> kFar{-3,
                                               -700,
                                               -5000,
                                               32770,
                                               100000,
                                               -2000000,
                                               std::numeric_limits<std::int32_t>::min(),
                                               std::numeric_limits<std::int32_t>::max()};
    // Enough for the plain walk from -5000; a failing lookup costs microseconds.
    constexpr std::uint64_t kBudget = 20'000;
    int compared = 0, walked = 0, cut = 0;
    for (std::uint32_t seed = 1; seed <= 120; ++seed) {
        Scenario s = RandomScenario(seed);
        s.activePage = kFar[seed % kFar.size()];
        // The wizard keeps what the file says, as a hand edit leaves it.
        s.behaviour = seed % 3 == 0 ? 0 : 3;
        s.buttons.insert(s.buttons.begin(), seed % 2 == 0 ? 7 : 8);
        const std::vector<Seen> seen = ExpectSame(s, kBudget);
        if (HasFailure()) return;
        if (seen.size() < s.buttons.size()) {
            ++cut;
            ExpectFewLookups(s, seen.size());
            if (HasFailure()) return;
        } else {
            ++compared;
            walked += s.activePage < -1000 && !s.pages.empty() && seen[0].enabled;
        }
    }
    EXPECT_GE(compared, 60);
    EXPECT_GE(walked, 5);
    EXPECT_GE(cut, 15);
    std::printf(
        "far-out ActivePage: %d compared whole (%d walking over 1,000 indexes), %d cut short\n",
        compared, walked, cut);
}

}  // namespace
