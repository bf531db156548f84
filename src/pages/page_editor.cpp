#include "pages/page_editor.h"

#include <deque>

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
        if (GetProperty(member, "Name").ToString() != pageControl) continue;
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
        if (GetProperty(member, "Name").ToString() != pageControl) continue;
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
        if (GetProperty(member, "Name").ToString() != pageControl) continue;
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
        if (GetProperty(member, "Name").ToString() != pageControl) continue;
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
        LetProperty(newPage, "Name", Variant(pageControl));
        LetProperty(newPage, "Index", Variant(std::int32_t{1}));
        newPage.reset();
        ScanPageRange();
        return;
    }

    OpenPageGap(lngIndex);
    Ref<VBControl> newPage =
        Need(ControlsOf(mwizCurrent)->Add(templatePage->ProgId(), templatePage, false));
    // Each Property object is handed over whole: the host takes its value. Name goes last
    // because it is what makes the new control a member of the page array.
    for (std::string_view name : {"Width", "Height", "Top", "Left", "Name"}) {
        Ref<platform::Property> source = Need(Need(templatePage->GetProperties())->Item(name));
        LetProperty(newPage, name, Variant(source));
    }
    LetProperty(newPage, "Index", Variant(lngIndex));
    newPage.reset();
    templatePage.reset();
    ScanPageRange();
    CompactPages();
}

void PageEditor::OpenPageGap(std::int32_t lngIndex) {
    // From the top down, so that each page moves into an index that is already free.
    const std::int32_t lngStart = mlngLastPage;
    for (std::int64_t i = lngStart; i >= lngIndex; --i) {
        const auto index = static_cast<std::int32_t>(i);
        Ref<VBControl> page = LookUpPage(index);
        if (!page) continue;
        try {
            LetProperty(page, "Index", Variant(PlusLong(Variant(index), 1)));
        } catch (const VbError&) {
            // Refused: the page stays where it is.
        }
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

void PageEditor::ClosePageGap(std::int32_t lngIndex) {
    CloseGapAbove(lngIndex, false);
}

void PageEditor::CloseGapAbove(std::int32_t lngIndex, bool startHeld) {
    // Each page found goes to the lowest index at or above lngIndex that no page holds at that
    // moment, in one write. Below the walk's position that index is known without a lookup:
    // the pages moved so far fill lngIndex upwards, and only pages that stayed (a refused
    // write, or no free index below their own) hold anything else. Those are kept in
    // ascending order, so the free index only ever climbs.
    const std::int32_t lngEnd = mlngLastPage;
    std::int64_t nextFree = lngIndex;
    std::deque<std::int64_t> stayed;
    if (startHeld) stayed.push_back(lngIndex);
    for (std::int64_t i = std::int64_t{lngIndex} + 1; i <= lngEnd; ++i) {
        Ref<VBControl> page = LookUpPage(static_cast<std::int32_t>(i));
        if (!page) continue;
        while (!stayed.empty() && stayed.front() == nextFree) {
            stayed.pop_front();
            ++nextFree;
        }
        if (nextFree >= i) {
            stayed.push_back(i);
            continue;
        }
        try {
            LetProperty(page, "Index", Variant(static_cast<std::int32_t>(nextFree)));
            ++nextFree;
        } catch (const VbError&) {
            stayed.push_back(i);
        }
    }
}

void PageEditor::CompactPages() {
    const std::int32_t lngFirst = mlngFirstPage;
    const std::int32_t lngLast = mlngLastPage;
    for (std::int64_t i = lngFirst; i <= lngLast; ++i) {
        if (!LookUpPage(static_cast<std::int32_t>(i))) ClosePageGap(static_cast<std::int32_t>(i));
    }
}

}  // namespace pages
