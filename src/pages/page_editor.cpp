#include "pages/page_editor.h"

#include <algorithm>
#include <map>
#include <memory_resource>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

#include "pages/property_access.h"
#include "platform/services.h"

namespace pages {

using platform::Ref;
using platform::Variant;
using platform::VBControl;
using platform::VBControls;
using platform::VbError;

namespace {

// A host handing out Nothing where an object is due fails the call as VB would: error 91.
template <class T>
const Ref<T>& Need(const Ref<T>& ref) {
    if (!ref) platform::Raise(platform::kErrObjectVariableNotSet);
    return ref;
}

Ref<VBControls> ControlsOf(const Ref<VBControl>& control) {
    return Need(Need(control)->Collection());
}

std::unique_ptr<platform::ControlEnumerator> Enumerate(const Ref<VBControl>& control) {
    auto walk = ControlsOf(control)->NewEnum();
    if (!walk) platform::Raise(platform::kErrObjectVariableNotSet);
    return walk;
}

bool Less(const Variant& a, const Variant& b) {
    return Variant::Compare(a, b) < 0;
}
bool Greater(const Variant& a, const Variant& b) {
    return Variant::Compare(a, b) > 0;
}

// A member of the page array: its name is the page control's as VBControls.Item matches
// names, without case, so that the scans see the pages that the lookups find.
bool IsPage(const Ref<VBControl>& member, std::string_view pageControl) {
    return platform::EqualsNoCase(GetProperty(member, "Name").ToString(), pageControl);
}

// Runs the steps that make a new control a page; when one fails, the control goes again
// before the error goes on, so that no half-made page stays on the form. A removal that
// fails as well leaves the first error to tell.
template <class Steps>
void RemovedOnError(const Ref<VBControl>& added, Steps steps) {
    try {
        steps();
    } catch (const VbError&) {
        try {
            if (added) Need(added->Collection())->Remove(added);
        } catch (const VbError&) {
        }
        throw;
    }
}

}  // namespace

PageEditor::PageEditor() = default;
PageEditor::~PageEditor() = default;

std::string PageEditor::PageControlName() {
    return GetProperty(mwizCurrent, "PageControl").ToString();
}

Ref<VBControl> PageEditor::LookUpPage(const std::string& name, std::int32_t index) {
    try {
        return ControlsOf(mwizCurrent)->Item(Variant(name), Variant(index));
    } catch (const VbError&) {
        return nullptr;
    }
}

Ref<VBControl> PageEditor::LookUpPage(std::int32_t index) {
    std::string name;
    try {
        name = PageControlName();
    } catch (const VbError&) {
        return nullptr;
    }
    return LookUpPage(name, index);
}

// ---------------------------------------------------------------------------------------
// The page set

void PageEditor::ScanPageRange() {
    const std::string pageControl = PageControlName();
    bool seen = false;
    auto walk = Enumerate(mwizCurrent);
    while (auto member = walk->Next()) {
        if (!IsPage(member, pageControl)) continue;
        const Variant index = GetProperty(member, "Index");
        if (!seen || Less(index, Variant(mlngFirstPage))) mlngFirstPage = index.ToLong();
        if (!seen || Greater(index, Variant(mlngLastPage))) mlngLastPage = index.ToLong();
        seen = true;
    }
}

Ref<VBControl> PageEditor::FindPage(std::int32_t lngIndex) {
    const std::string pageControl = PageControlName();
    auto walk = Enumerate(mwizCurrent);
    while (auto member = walk->Next()) {
        if (!IsPage(member, pageControl)) continue;
        if (GetProperty(member, "Index") == Variant(lngIndex)) return member;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------------------
// Navigation

void PageEditor::GoFirstPage() {
    LetProperty(mwizCurrent, "ActivePage", GetProperty(mwizCurrent, "FirstPage"));
}

void PageEditor::GoBackOnePage() {
    LetProperty(mwizCurrent, "ActivePage",
                Variant(PlusLong(GetProperty(mwizCurrent, "ActivePage"), -1)));
}

void PageEditor::GoForwardOnePage() {
    LetProperty(mwizCurrent, "ActivePage",
                Variant(PlusLong(GetProperty(mwizCurrent, "ActivePage"), 1)));
}

void PageEditor::GoLastPage() {
    LetProperty(mwizCurrent, "ActivePage", GetProperty(mwizCurrent, "LastPage"));
}

std::string PageEditor::PageLabelText() {
    return "Page " + std::to_string(GetProperty(mwizCurrent, "ActivePage").ToLong());
}

// ---------------------------------------------------------------------------------------
// Reordering

void PageEditor::SwapPages(std::int32_t lngFirst, std::int32_t lngSecond) {
    // Parked one above the wizard's own LastPage, which no page holds.
    const std::int32_t lngTemp = PlusLong(GetProperty(mwizCurrent, "LastPage"), 1);
    Ref<VBControl> first = FindPage(lngFirst);
    Ref<VBControl> second = FindPage(lngSecond);
    if (!first || !second) return;
    LetProperty(first, "Index", Variant(lngTemp));
    LetProperty(second, "Index", Variant(lngFirst));
    LetProperty(first, "Index", Variant(lngSecond));
}

void PageEditor::MovePageTowardsEnd(std::int32_t lngIndex) {
    const std::string pageControl = PageControlName();
    std::int32_t lngNearest = 0;
    bool seen = false;
    auto walk = Enumerate(mwizCurrent);
    while (auto member = walk->Next()) {
        if (!IsPage(member, pageControl)) continue;
        const Variant index = GetProperty(member, "Index");
        if (!Greater(index, Variant(lngIndex))) continue;
        if (!seen || Less(index, Variant(lngNearest))) lngNearest = index.ToLong();
        seen = true;
    }
    walk.reset();
    if (lngNearest > lngIndex) SwapPages(lngIndex, lngNearest);
}

void PageEditor::MovePageTowardsBeginning(std::int32_t lngIndex) {
    const std::string pageControl = PageControlName();
    std::int32_t lngNearest = 0;
    bool seen = false;
    auto walk = Enumerate(mwizCurrent);
    while (auto member = walk->Next()) {
        if (!IsPage(member, pageControl)) continue;
        const Variant index = GetProperty(member, "Index");
        if (!Less(index, Variant(lngIndex))) continue;
        if (!seen || Greater(index, Variant(lngNearest))) lngNearest = index.ToLong();
        seen = true;
    }
    walk.reset();
    if (lngNearest < lngIndex) SwapPages(lngIndex, lngNearest);
}

// ---------------------------------------------------------------------------------------
// Insertion

void PageEditor::InsertPage(std::int32_t lngIndex) {
    const std::string pageControl = PageControlName();
    if (pageControl.empty()) return;

    Ref<VBControl> templatePage;
    try {
        templatePage = ControlsOf(mwizCurrent)->Item(Variant(pageControl), Variant());
    } catch (const VbError&) {
        templatePage = nullptr;
    }

    if (!templatePage) {
        // No page yet: the first page always holds 1, and the host decides where it goes.
        Ref<VBControl> newPage = ControlsOf(mwizCurrent)->Add(kFirstPageProgId, nullptr, false);
        RemovedOnError(newPage, [&] {
            LetProperty(newPage, "Name", Variant(pageControl));
            LetProperty(newPage, "Index", Variant(std::int32_t{1}));
        });
        newPage.reset();
        ScanPageRange();
        return;
    }

    OpenPageGap(lngIndex);
    Ref<VBControl> newPage =
        Need(ControlsOf(mwizCurrent)->Add(templatePage->ProgId(), templatePage, false));
    RemovedOnError(newPage, [&] {
        // Each Property object is handed over whole: the host takes its value. Name goes
        // last because it is what makes the new control a member of the page array.
        for (std::string_view name : {"Width", "Height", "Top", "Left", "Name"}) {
            Ref<platform::Property> source = Need(Need(templatePage->GetProperties())->Item(name));
            LetProperty(newPage, name, Variant(source));
        }
        LetProperty(newPage, "Index", Variant(lngIndex));
    });
    newPage.reset();
    templatePage.reset();
    ScanPageRange();
    CompactPages();
}

void PageEditor::OpenPageGap(std::int32_t lngIndex) {
    // From the top down, so that each page moves into an index that is already free. Only the
    // indexes the host says its page array holds are looked up: lngIndex comes from ActivePage,
    // which a hand-edited form may set millions of indexes below the pages. A write only ever
    // frees an index or fills the one above it, both above the walk, so the answer stands
    // until an event sink sets another current wizard.
    const std::int32_t lngStart = mlngLastPage;
    Ref<VBControl> wizard = mwizCurrent;
    std::optional<std::vector<std::int32_t>> held = HeldPageIndexes();
    for (std::int64_t i = lngStart; i >= lngIndex; --i) {
        if (held) {
            auto above = std::upper_bound(held->begin(), held->end(), i);
            if (above == held->begin()) break;
            i = *std::prev(above);
            if (i < lngIndex) break;
        }
        const auto index = static_cast<std::int32_t>(i);
        Ref<VBControl> page = LookUpPage(index);
        if (!page) continue;
        try {
            LetProperty(page, "Index", Variant(PlusLong(Variant(index), 1)));
        } catch (const VbError&) {
            // Refused: the page stays where it is.
        }
        if (mwizCurrent != wizard) {
            wizard = mwizCurrent;
            held = HeldPageIndexes();
        }
    }
}

std::optional<std::vector<std::int32_t>> PageEditor::HeldPageIndexes() {
    try {
        const std::string name = PageControlName();
        const Ref<VBControls> controls = ControlsOf(mwizCurrent);
        try {
            return controls->ArrayIndexes(name);
        } catch (const VbError&) {
            return std::nullopt;  // no answer: every index may hold a page
        }
    } catch (const VbError&) {
        return std::vector<std::int32_t>{};  // no page control or no controls: no lookup finds one
    }
}

// ---------------------------------------------------------------------------------------
// Deletion and compaction

void PageEditor::DeletePage(std::int32_t lngIndex) {
    std::string pageControl;
    try {
        pageControl = PageControlName();
    } catch (const VbError&) {
    }
    Ref<VBControl> page = LookUpPage(pageControl, lngIndex);
    if (!page) return;

    int answer = platform::vbNo;
    try {
        answer = platform::MsgBox(kDeletePagePrompt, platform::vbYesNo | platform::vbDefaultButton1,
                                  "", kAppTitle);
    } catch (const VbError&) {
        // A confirmation that could not be asked is no Yes.
    }
    if (answer != platform::vbYes) return;

    bool removed = false;
    try {
        Need(page->Collection())->Remove(page);
        removed = true;
    } catch (const VbError&) {
    }
    page.reset();
    CloseGapAbove(lngIndex, !removed);
}

// What the host has shown of the page array between two indexes, so that the walks of one
// compaction look up neither the same indexes again and again (the plain algorithm looks up
// every index above every gap, some 5e8 for pages at 0 and 32767) nor the indexes that no page
// holds (32,768 failing lookups for a wizard without pages and a range left by another). The
// host names the indexes its array holds (VBControls.ArrayIndexes), and those alone are looked
// up, since a lookup may still fail where the array holds one. An answer stands until an Index
// write touches it, which is the only way the add-in changes the array during a compaction: a
// write taken frees the page's old index and marks the new one to be looked up again; a write
// refused changes nothing, which the page's Index shows (a sink may have failed after the
// change). A new current wizard (an event sink can set one while a write is under way) voids
// every answer.
class PageEditor::PageSlots {
  public:
    PageSlots(PageEditor& editor, std::int64_t from, std::int64_t to)
        : editor_(editor), from_(from), to_(to) {
        Fill();
    }

    /// Whether a page holds index, looking again where a write has been.
    bool Held(std::int64_t index) {
        auto it = slots_.find(index);
        return it != slots_.end() && Resolve(it);
    }

    /// The page at the lowest index above after and at most last, with that index; Nothing
    /// (and last + 1) when no page holds one.
    std::pair<std::int64_t, Ref<VBControl>> Next(std::int64_t after, std::int64_t last) {
        for (auto it = slots_.upper_bound(after); it != slots_.end() && it->first <= last;)
            if (Resolve(it)) return {it->first, it->second};
        return {last + 1, nullptr};
    }

    /// The page a lookup found at index before any write, or Nothing.
    Ref<VBControl> Before(std::int64_t index) const {
        auto it = slots_.find(index);
        return it == slots_.end() ? nullptr : it->second;
    }

    /// Whether any Index write was asked for.
    bool Wrote() const { return wrote_; }

    /// After an Index write of page, at from, to the index to; taken tells whether the write
    /// returned without an error.
    void Written(const Ref<VBControl>& page, std::int64_t from, std::int64_t to, bool taken) {
        wrote_ = true;
        if (editor_.mwizCurrent != wizard_) {
            Fill();
            return;
        }
        if (!taken) {
            std::optional<Variant> now;
            try {
                now = GetProperty(page, "Index");
            } catch (const VbError&) {
            }
            if (now && Variant::Compare(*now, Variant(static_cast<std::int32_t>(from))) == 0)
                return;  // refused: the page stays, nothing else moved
            if (!now || Variant::Compare(*now, Variant(static_cast<std::int32_t>(to))) != 0) {
                slots_[from] = nullptr;
                slots_[to] = nullptr;
                return;
            }
        }
        slots_.erase(from);
        slots_[to] = nullptr;
    }

  private:
    // An entry is the page a lookup found, or Nothing: look again. No entry: no page.
    using Slots = std::pmr::map<std::int64_t, Ref<VBControl>>;

    void Fill() {
        wizard_ = editor_.mwizCurrent;
        slots_.clear();
        const std::optional<std::vector<std::int32_t>> held = editor_.HeldPageIndexes();
        if (!held) {
            // No answer: every index may hold a page, as the plain walks take it.
            for (std::int64_t i = from_; i <= to_; ++i) LookUpInto(i);
            return;
        }
        for (auto it = std::lower_bound(held->begin(), held->end(), from_);
             it != held->end() && *it <= to_; ++it)
            LookUpInto(*it);
    }

    void LookUpInto(std::int64_t index) {
        if (auto page = editor_.LookUpPage(static_cast<std::int32_t>(index)))
            slots_.emplace_hint(slots_.end(), index, std::move(page));
    }

    // Looks again at a marked entry; drops it, stepping it on, when no page is there any more.
    bool Resolve(Slots::iterator& it) {
        if (!it->second) it->second = editor_.LookUpPage(static_cast<std::int32_t>(it->first));
        if (it->second) return true;
        it = slots_.erase(it);
        return false;
    }

    PageEditor& editor_;
    const std::int64_t from_;
    const std::int64_t to_;
    Ref<VBControl> wizard_;  // the current wizard the answers were given for
    bool wrote_ = false;
    // The entries live no longer than one compaction: one arena, given back at once.
    std::pmr::monotonic_buffer_resource memory_;
    Slots slots_{&memory_};
};

void PageEditor::ClosePageGap(std::int32_t lngIndex) {
    CloseGapAbove(lngIndex, false);
}

void PageEditor::CloseGapAbove(std::int32_t lngIndex, bool startHeld) {
    // Looking up every index of the walk before the first write finds what the walk would
    // find: a write only ever touches indexes below the one the walk stands on.
    PageSlots slots(*this, std::int64_t{lngIndex} + 1, mlngLastPage);
    CloseGapAbove(lngIndex, startHeld, slots);
}

void PageEditor::CloseGapAbove(std::int32_t lngIndex, bool startHeld, PageSlots& slots) {
    // Each page found goes to the lowest index at or above lngIndex that no page holds at that
    // moment, in one write. Below the walk's position that index is known without a lookup:
    // the pages moved so far fill lngIndex upwards, and only pages that stayed (a refused
    // write, or no free index below their own) hold anything else. Those are kept in
    // ascending order, so the free index only ever climbs.
    const std::int64_t lngEnd = mlngLastPage;
    std::int64_t nextFree = lngIndex;
    std::vector<std::int64_t> stayed;  // ascending; the ones before `passed` are behind nextFree
    std::size_t passed = 0;
    if (startHeld) stayed.push_back(lngIndex);
    for (std::int64_t i = lngIndex;;) {
        Ref<VBControl> page;
        std::tie(i, page) = slots.Next(i, lngEnd);
        if (!page) break;
        while (passed < stayed.size() && stayed[passed] == nextFree) {
            ++passed;
            ++nextFree;
        }
        if (nextFree >= i) {
            stayed.push_back(i);
            continue;
        }
        bool moved = false;
        try {
            LetProperty(page, "Index", Variant(static_cast<std::int32_t>(nextFree)));
            moved = true;
        } catch (const VbError&) {
            stayed.push_back(i);
        }
        slots.Written(page, i, nextFree, moved);
        page.reset();
        if (moved) ++nextFree;
    }
}

void PageEditor::CompactPages() {
    Compact(nullptr);
}

void PageEditor::Compact(Watch* watch) {
    const std::int32_t lngFirst = mlngFirstPage;
    const std::int32_t lngLast = mlngLastPage;
    // One set of answers for the whole compaction: every walk starts at a gap of the same
    // range, and the writes of one walk are known to the next.
    PageSlots slots(*this, lngFirst, lngLast);
    // Only pages of the range move: a page outside it needs no watching.
    if (watch && watch->index >= lngFirst && watch->index <= lngLast)
        watch->page = slots.Before(watch->index);
    for (std::int64_t i = lngFirst; i <= lngLast; ++i) {
        if (slots.Held(i)) continue;
        // No page above a free index: this walk and every later one would move nothing.
        if (!slots.Next(i, lngLast).second) break;
        CloseGapAbove(static_cast<std::int32_t>(i), false, slots);
    }
    if (watch) watch->wrote = slots.Wrote();
}

void PageEditor::CompactPagesKeepingActivePage() {
    const Ref<VBControl> wizard = mwizCurrent;
    Watch watch;
    bool readable = false;
    try {
        watch.index = GetProperty(wizard, "ActivePage").ToLong();
        readable = true;
    } catch (const VbError&) {
        // It designates no page.
    }
    Compact(readable ? &watch : nullptr);
    if (!watch.page || !watch.wrote || mwizCurrent != wizard) return;
    const Variant index = GetProperty(watch.page, "Index");
    watch.page.reset();
    if (Variant::Compare(index, Variant(static_cast<std::int32_t>(watch.index))) != 0)
        LetProperty(wizard, "ActivePage", index);
}

}  // namespace pages
