/*
 * Keeps a wizard's pages in a gap-free run of indexes and carries out the navigator's buttons on
 * them. A press scans the page range, compacts the pages, scans again, runs one command and then
 * sets the label; a VbError that escapes a step ends the press in a message box. The operations
 * share the current wizard and the range fields, which ScanPageRange refreshes and the gap and
 * compaction walks read, so a scan has to come before a walk that needs the present range. Lookups
 * turn errors into "no page", while the enumerating searches let them through.
 */
#include "literal_navigator.h"

#include <memory>
#include <set>

#include "pages/property_access.h"
#include "platform/services.h"

namespace oracle {

using pages::GetProperty;
using pages::LetProperty;
using pages::PlusLong;
using platform::Ref;
using platform::Variant;
using platform::VBControl;
using platform::VbError;

namespace {

constexpr std::string_view kTitle = "QuireAddin";
constexpr std::string_view kFirstPageProgId = "VellumWizardControl.FolioPage";
// Asked by DeletePage, after Press has already asked kDeleteWarning, so deleting from the button
// takes two Yes answers.
constexpr std::string_view kDeletePagePrompt = "Are you sure you want to delete this page?";
constexpr std::string_view kDeleteWarning =
    "If you delete this page, all controls on that page will also be deleted. Really delete "
    "this page?";

// Passes a reference through, or raises when it is null, so that a chained call is not made on a
// null object.
template <class T>
Ref<T> Need(Ref<T> ref) {
    if (!ref) platform::Raise(platform::kErrObjectVariableNotSet);
    return ref;
}

bool IsPage(const Ref<VBControl>& member, const std::string& pageControl) {
    return platform::EqualsNoCase(GetProperty(member, "Name").ToString(), pageControl);
}

}  // namespace

// Leaves the range fields alone: a range from the previous wizard stays in force until
// ScanPageRange finds a page in this one.
void LiteralNavigator::CurrentWizard(Ref<VBControl> wizard) {
    mwizCurrent = std::move(wizard);
    enabled_ = mwizCurrent != nullptr;
}

std::string LiteralNavigator::PageControlName() {
    return GetProperty(mwizCurrent, "PageControl").ToString();
}

Ref<platform::VBControls> LiteralNavigator::WizardControls() {
    return Need(Need(mwizCurrent)->Collection());
}

// A missing page, a failing host and an unset wizard all come back as null here, so callers cannot
// tell a free index from a failed lookup.
Ref<VBControl> LiteralNavigator::LookUpPage(const std::string& name, std::int32_t index) {
    try {
        return WizardControls()->Item(Variant(name), Variant(index));
    } catch (const VbError&) {
        return nullptr;
    }
}

// Reads the page control's name again for each lookup, inside the try, so a failure to read it
// also counts as "no page".
Ref<VBControl> LiteralNavigator::LookUpPage(std::int32_t index) {
    try {
        return WizardControls()->Item(Variant(PageControlName()), Variant(index));
    } catch (const VbError&) {
        return nullptr;
    }
}

// ---------------------------------------------------------------------------------------
// The page set

void LiteralNavigator::ScanPageRange() {
    const std::string pageControl = PageControlName();
    // The first page found overwrites both fields whatever they held; later ones widen the range.
    // Pages met as 5, 3, 7 give 5..5, then 3..5, then 3..7. With no page at all the old range
    // stays.
    bool seen = false;
    std::unique_ptr<platform::ControlEnumerator> walk = WizardControls()->NewEnum();
    if (!walk) platform::Raise(platform::kErrObjectVariableNotSet);
    while (Ref<VBControl> member = walk->Next()) {
        if (!IsPage(member, pageControl)) continue;
        if (!seen || Variant::Compare(GetProperty(member, "Index"), Variant(mlngFirstPage)) < 0)
            mlngFirstPage = GetProperty(member, "Index").ToLong();
        if (!seen || Variant::Compare(GetProperty(member, "Index"), Variant(mlngLastPage)) > 0)
            mlngLastPage = GetProperty(member, "Index").ToLong();
        seen = true;
    }
}

// Compares the Index of the enumerated members instead of asking the collection by index, and
// unlike LookUpPage lets host errors reach the caller.
Ref<VBControl> LiteralNavigator::FindPage(std::int32_t index) {
    const std::string pageControl = PageControlName();
    std::unique_ptr<platform::ControlEnumerator> walk = WizardControls()->NewEnum();
    if (!walk) platform::Raise(platform::kErrObjectVariableNotSet);
    while (Ref<VBControl> member = walk->Next()) {
        if (!IsPage(member, pageControl)) continue;
        if (Variant::Compare(GetProperty(member, "Index"), Variant(index)) == 0) return member;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------------------
// Reordering

void LiteralNavigator::SwapPages(std::int32_t first, std::int32_t second) {
    // A parking index one past LastPage, needed because two pages cannot trade indexes directly.
    // Swapping 2 and 3 with LastPage 5 writes 2 to 6, 3 to 2, then 6 to 3.
    const std::int32_t temp = PlusLong(GetProperty(mwizCurrent, "LastPage"), 1);
    Ref<VBControl> firstPage = FindPage(first);
    Ref<VBControl> secondPage = FindPage(second);
    // Both pages are found before the first write, so a missing one leaves the indexes untouched.
    if (!firstPage || !secondPage) return;
    LetProperty(firstPage, "Index", Variant(temp));
    LetProperty(secondPage, "Index", Variant(first));
    LetProperty(firstPage, "Index", Variant(second));
}

void LiteralNavigator::MovePageTowardsEnd(std::int32_t index) {
    const std::string pageControl = PageControlName();
    std::int32_t nearest = 0;
    bool seen = false;
    {
        // The walk has its own block so that the enumerator is released before SwapPages changes
        // indexes.
        std::unique_ptr<platform::ControlEnumerator> walk = WizardControls()->NewEnum();
        if (!walk) platform::Raise(platform::kErrObjectVariableNotSet);
        while (Ref<VBControl> member = walk->Next()) {
            if (!IsPage(member, pageControl)) continue;
            const Variant value = GetProperty(member, "Index");
            if (!(Variant::Compare(value, Variant(index)) > 0)) continue;
            // Until a candidate is seen, nearest is just a placeholder 0 and must not take part in
            // the comparison. For index 1 among pages 1, 6 and 4, it becomes 6 and then 4.
            if (!seen || Variant::Compare(value, Variant(nearest)) < 0) nearest = value.ToLong();
            seen = true;
        }
    }
    // With no page above, nearest is still 0, which does not exceed an index of 0 or more, so
    // nothing is swapped.
    if (nearest > index) SwapPages(index, nearest);
}

void LiteralNavigator::MovePageTowardsBeginning(std::int32_t index) {
    const std::string pageControl = PageControlName();
    std::int32_t nearest = 0;
    bool seen = false;
    {
        std::unique_ptr<platform::ControlEnumerator> walk = WizardControls()->NewEnum();
        if (!walk) platform::Raise(platform::kErrObjectVariableNotSet);
        while (Ref<VBControl> member = walk->Next()) {
            if (!IsPage(member, pageControl)) continue;
            const Variant value = GetProperty(member, "Index");
            if (!(Variant::Compare(value, Variant(index)) < 0)) continue;
            if (!seen || Variant::Compare(value, Variant(nearest)) > 0) nearest = value.ToLong();
            seen = true;
        }
    }
    // With no page below, nearest is still 0 and a positive index does reach SwapPages, but its
    // search for page 0 finds none and it returns without writing.
    if (nearest < index) SwapPages(index, nearest);
}

// ---------------------------------------------------------------------------------------
// Insertion

void LiteralNavigator::InsertPage(std::int32_t index) {
    const std::string pageControl = PageControlName();
    if (pageControl.empty()) return;

    Ref<VBControl> templatePage;
    try {
        templatePage = WizardControls()->Item(Variant(pageControl), Variant());
    } catch (const VbError&) {
        templatePage = nullptr;
    }

    // A page whose making fails is removed again, and the error goes on.
    const auto removeAndRethrow = [](const Ref<VBControl>& newPage) {
        try {
            if (newPage) Need(newPage->Collection())->Remove(newPage);
        } catch (const VbError&) {
        }
        // Rethrows the error that the calling catch block is handling; a failed removal was
        // swallowed above and does not replace it. Calling this lambda outside a catch block would
        // terminate the program.
        throw;
    };

    // Without a page to copy, the new one gets index 1 whatever index was asked for, and no gap is
    // opened or closed.
    if (!templatePage) {
        Ref<VBControl> newPage = WizardControls()->Add(kFirstPageProgId, nullptr, false);
        try {
            LetProperty(newPage, "Name", Variant(pageControl));
            LetProperty(newPage, "Index", Variant(std::int32_t{1}));
        } catch (const VbError&) {
            removeAndRethrow(newPage);
        }
        newPage.reset();
        ScanPageRange();
        return;
    }

    // The gap is opened before the new page exists, so the walk cannot move the new page. The
    // template may be shifted by it too, but is held by reference and stays usable.
    OpenPageGap(index);
    Ref<platform::VBControls> controls = WizardControls();
    const std::string progId = templatePage->ProgId();
    Ref<VBControl> newPage = Need(controls->Add(progId, templatePage, false));
    controls.reset();
    try {
        // Name is the last property copied and Index is written after it, so the control already
        // bears the pages' name when it is given its place.
        for (std::string_view name : {"Width", "Height", "Top", "Left", "Name"}) {
            Ref<platform::Property> source = Need(Need(templatePage->GetProperties())->Item(name));
            LetProperty(newPage, name, Variant(source));
        }
        LetProperty(newPage, "Index", Variant(index));
    } catch (const VbError&) {
        removeAndRethrow(newPage);
    }
    newPage.reset();
    templatePage.reset();
    // CompactPages works from the range fields, so the new page must be scanned in first. A page
    // added at 32767 beside one at 1 stretches the range to 1..32767, and compaction then brings
    // it down to 2.
    ScanPageRange();
    CompactPages();
}

void LiteralNavigator::OpenPageGap(std::int32_t index) {
    const std::int32_t start = mlngLastPage;
    // Runs from the top down so that each page moves into an index just vacated: opening 3 among
    // 2, 3, 4 writes 4 to 5, then 3 to 4. The 64-bit counter can step below the smallest 32-bit
    // index without overflow. A refused move is skipped and the walk goes on.
    for (std::int64_t i = start; i >= index; --i) {
        Ref<VBControl> page = LookUpPage(static_cast<std::int32_t>(i));
        if (!page) continue;
        try {
            LetProperty(page, "Index", Variant(PlusLong(Variant(static_cast<std::int32_t>(i)), 1)));
        } catch (const VbError&) {
        }
    }
}

// ---------------------------------------------------------------------------------------
// Deletion and compaction

void LiteralNavigator::DeletePage(std::int32_t index) {
    std::string pageControl;
    try {
        pageControl = PageControlName();
    } catch (const VbError&) {
    }
    Ref<VBControl> page = LookUpPage(pageControl, index);
    if (!page) return;

    // Starts as No, so a message box that fails deletes nothing.
    int answer = platform::vbNo;
    try {
        answer = platform::MsgBox(kDeletePagePrompt, platform::vbYesNo | platform::vbDefaultButton1,
                                  "", kTitle);
    } catch (const VbError&) {
    }
    if (answer != platform::vbYes) return;

    bool removed = false;
    try {
        Need(page->Collection())->Remove(page);
        removed = true;
    } catch (const VbError&) {
    }
    page.reset();
    // If the host refused the removal, the page still sits at index, and the walk must not offer
    // that place to others: with 3 kept and a page at 5, the 5 goes to 4.
    ClosePageGap(index, !removed);
}

// Treats the start index as free, which is what CompactPages has just found by its lookup.
void LiteralNavigator::ClosePageGap(std::int32_t index) {
    ClosePageGap(index, false);
}

void LiteralNavigator::ClosePageGap(std::int32_t index, bool startHeld) {
    const std::int32_t last = mlngLastPage;
    // The indexes at or above index that the walk knows a page to hold: the pages it found,
    // where they are now. Every index it passed without finding a page is free.
    std::set<std::int64_t> held;
    if (startHeld) held.insert(index);
    for (std::int64_t i = std::int64_t{index} + 1; i <= last; ++i) {
        Ref<VBControl> page = LookUpPage(static_cast<std::int32_t>(i));
        if (!page) continue;
        held.insert(i);
        // Searches from the start again for each page. Starting at 1 with pages 3 and 5, page 3
        // goes to 1, and page 5 then finds 1 held and goes to 2.
        std::int64_t lowestFree = index;
        while (held.contains(lowestFree)) ++lowestFree;
        // True when all indexes from the start to i are held, which takes a held start: 3 kept and
        // a page at 4 give 5, so the page stays.
        if (lowestFree >= i) continue;
        try {
            LetProperty(page, "Index", Variant(static_cast<std::int32_t>(lowestFree)));
            // Runs after the write has succeeded. A refusal leaves the page recorded at i and the
            // lower index free for the next one: from 1, if page 2 refuses, page 5 is offered 1.
            held.erase(i);
            held.insert(lowestFree);
        } catch (const VbError&) {
        }
    }
}

void LiteralNavigator::CompactPages() {
    // The bounds are copied once and the fields are not updated here, so callers needing the new
    // range must scan again. A page that refuses to move is asked at each later gap: with pages 0
    // and 4 and 4 refusing, the gaps at 1, 2 and 3 each ask it.
    const std::int32_t first = mlngFirstPage;
    const std::int32_t last = mlngLastPage;
    for (std::int64_t i = first; i <= last; ++i)
        if (!LookUpPage(static_cast<std::int32_t>(i))) ClosePageGap(static_cast<std::int32_t>(i));
}

// ---------------------------------------------------------------------------------------
// The press

void LiteralNavigator::Press(std::int16_t index) {
    Ref<VBControl> w;
    try {
        ScanPageRange();
        // The page on screen is looked up before the compaction and ActivePage follows it
        // where it moved, unless an event sink set another current wizard meanwhile.
        const Ref<VBControl> wizard = mwizCurrent;
        std::int32_t shownIndex = 0;
        Ref<VBControl> shown;
        try {
            // If this read fails, shown stays null: the compaction still runs, but ActivePage is
            // not adjusted afterwards.
            shownIndex = GetProperty(wizard, "ActivePage").ToLong();
            shown = LookUpPage(shownIndex);
        } catch (const VbError&) {
        }
        CompactPages();
        if (shown && mwizCurrent == wizard) {
            // The held reference still names the same page after its move: if page 4 was on screen
            // and became 2, ActivePage is set to 2.
            const Variant moved = GetProperty(shown, "Index");
            if (Variant::Compare(moved, Variant(shownIndex)) != 0)
                LetProperty(wizard, "ActivePage", moved);
        }
        shown.reset();
        // Compaction leaves the range fields as they were, and both OpenPageGap and the delete
        // command below rely on mlngLastPage.
        ScanPageRange();
        w = mwizCurrent;
        if (GetProperty(w, "PageControl") == Variant("")) return;
        const auto active = [&] { return GetProperty(w, "ActivePage"); };
        switch (index) {
            // The four navigation commands and the label work on the current wizard as it
            // is when they run; the handler's own steps on w, taken after the scans.
            case 0:
                LetProperty(mwizCurrent, "ActivePage", GetProperty(mwizCurrent, "FirstPage"));
                break;
            case 1:
                LetProperty(mwizCurrent, "ActivePage",
                            Variant(PlusLong(GetProperty(mwizCurrent, "ActivePage"), -1)));
                break;
            case 2:
                LetProperty(mwizCurrent, "ActivePage",
                            Variant(PlusLong(GetProperty(mwizCurrent, "ActivePage"), 1)));
                break;
            case 3:
                LetProperty(mwizCurrent, "ActivePage", GetProperty(mwizCurrent, "LastPage"));
                break;
            case 4:
                if (Variant::Compare(active(), GetProperty(w, "LastPage")) < 0) {
                    MovePageTowardsEnd(active().ToLong());
                    // Where compaction left no gap, the swap put the page at the next index, so
                    // adding 1 keeps it on screen.
                    LetProperty(w, "ActivePage", Variant(PlusLong(active(), 1)));
                }
                break;
            case 5:
                if (Variant::Compare(active(), GetProperty(w, "FirstPage")) > 0) {
                    MovePageTowardsBeginning(active().ToLong());
                    LetProperty(w, "ActivePage", Variant(PlusLong(active(), -1)));
                }
                break;
            case 6:
                if (platform::MsgBox(
                        kDeleteWarning,
                        platform::vbYesNo | platform::vbQuestion | platform::vbDefaultButton2, "",
                        kTitle) == platform::vbYes) {
                    DeletePage(active().ToLong());
                    const Variant v = active();
                    // DeletePage does not rescan, so mlngLastPage is still the last index from
                    // before the deletion. With pages 1 to 3 and ActivePage still 3 after deleting
                    // page 3, the values match and 2 is shown.
                    if (v == Variant(mlngLastPage))
                        LetProperty(w, "ActivePage", Variant(PlusLong(v, -1)));
                    else
                        LetProperty(w, "ActivePage", v);
                }
                break;
            case 7:
                InsertPage(active().ToLong());
                LetProperty(w, "ActivePage", active());
                break;
            case 8:
                InsertPage(PlusLong(active(), 1));
                LetProperty(w, "ActivePage", Variant(PlusLong(active(), 1)));
                break;
            default:
                break;
        }
        // A button index outside 0 to 8 gets here too; an error or the early return above leaves
        // the previous label.
        label_ = "Page " + std::to_string(GetProperty(mwizCurrent, "ActivePage").ToLong());
    } catch (const VbError& error) {
        w.reset();
        platform::MsgBox("Error " + std::to_string(error.Number()) + ":" + error.Description(),
                         platform::vbOKOnly, "", kTitle);
    }
}

}  // namespace oracle
