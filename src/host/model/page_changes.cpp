/*
 * Compares two snapshots of a form's wizards and their pages and words the differences as short
 * text. PageCensus::Of takes a snapshot, and ChangesBetween pairs the wizards and pages of an
 * earlier and a later one by control object, which tells a renumbered page from one removed and
 * another added. ChangeLines turns the result for one wizard into lines, which ChangeSummary
 * joins. The snapshots share ownership of the controls they list.
 */
#include "host/model/page_changes.h"

#include <algorithm>
#include <unordered_map>

namespace host {

PageCensus PageCensus::Of(const Designer& designer) {
    PageCensus census;
    for (const ControlNode* node : WizardControlsOf(designer)) {
        Wizard wizard;
        wizard.control = node->shared_from_this();
        wizard.name = node->ControlName();
        wizard.pageControl = StringPropertyOf(*node, "PageControl");
        wizard.activePage = LongPropertyOf(*node, "ActivePage");
        census.wizards_.push_back(std::move(wizard));
    }
    if (census.wizards_.empty()) return census;
    // The wizard counts its pages on the whole form, as FirstPage and LastPage do.
    for (auto* node = designer.FirstTopLevel(); node; node = Designer::NextInFileOrder(node)) {
        // Tests that an index is present, not its value, so a member at index 0 still counts as a
        // page.
        if (!node->ArrayIndex()) continue;
        // There is no break after a match: wizards that name the same array each get the page.
        for (auto& wizard : census.wizards_)
            if (IsPageOf(*node, wizard.pageControl)) {
                // Comes from the first member in file order, as the pages are not sorted yet.
                if (wizard.pages.empty()) wizard.pageName = node->ControlName();
                wizard.pages.push_back({node->shared_from_this(), *node->ArrayIndex()});
            }
    }
    // File order need not follow the indexes. The place counted in ChangesBetween and the
    // ascending order of added and removed pages rely on this sort.
    for (auto& wizard : census.wizards_)
        std::sort(wizard.pages.begin(), wizard.pages.end(),
                  [](const Page& a, const Page& b) { return a.index < b.index; });
    return census;
}

std::vector<PageChanges> ChangesBetween(const PageCensus& before, const PageCensus& after) {
    std::vector<PageChanges> out;
    for (const auto& now : after.wizards_) {
        // A wizard renamed in between still matches, being the same object. One that only one
        // census holds gives no entry.
        auto then = std::find_if(before.wizards_.begin(), before.wizards_.end(),
                                 [&](const auto& w) { return w.control == now.control; });
        if (then == before.wizards_.end()) continue;
        PageChanges changes;
        changes.wizard = now.name;
        changes.pageControl = now.pageControl;
        // When the last page has gone, the earlier census still supplies a name for the removed
        // ones.
        changes.pageName = !now.pageName.empty()     ? now.pageName
                           : !then->pageName.empty() ? then->pageName
                                                     : now.pageControl;
        changes.activeBefore = then->activePage;
        changes.activeAfter = now.activePage;
        changes.pageCount = now.pages.size();
        // Old index by control. Each match is erased, so what is left after the loop was removed.
        // The earlier census keeps its controls alive, so a new control cannot turn up at an old
        // one's address.
        std::unordered_map<const platform::Object*, std::int32_t> was;
        for (const auto& page : then->pages) was.emplace(page.control.get(), page.index);
        for (std::size_t i = 0; i < now.pages.size(); ++i) {
            const auto& page = now.pages[i];
            // Counts from 1, as ChangeLines reads 0 as no page shown: with pages 1, 3 and 4 and
            // ActivePage 3 the place is 2.
            if (now.activePage == page.index) changes.shownPlace = i + 1;
            auto it = was.find(page.control.get());
            if (it == was.end()) {
                changes.added.push_back(page.index);
                continue;
            }
            if (it->second != page.index) changes.renumbered.push_back({it->second, page.index});
            was.erase(it);
        }
        for (const auto& page : then->pages)
            if (was.count(page.control.get())) changes.removed.push_back(page.index);
        // The moves were found in order of new index, but RenumberingText builds runs from
        // neighbours in old order.
        std::sort(
            changes.renumbered.begin(), changes.renumbered.end(),
            [](const PageRenumbering& a, const PageRenumbering& b) { return a.from < b.from; });
        out.push_back(std::move(changes));
    }
    return out;
}

// The name must match exactly, and it is the one in the later census, so a renamed wizard is found
// by its new name.
std::optional<PageChanges> ChangesOf(const PageCensus& before, const PageCensus& after,
                                     std::string_view wizard) {
    for (auto& changes : ChangesBetween(before, after))
        if (changes.wizard == wizard) return std::move(changes);
    return std::nullopt;
}

namespace {

std::string Number(std::int32_t n) {
    return std::to_string(n);
}

// "2→1, 5→2"; pages that moved alike one after another as one run, "1..3→2..4", so that an
// insertion before the first of a thousand pages stays one line.
std::string RenumberingText(const std::vector<PageRenumbering>& moves) {
    std::string out;
    for (std::size_t i = 0; i < moves.size();) {
        std::size_t end = i + 1;
        // Both sides must step by one: 4→3, 5→4, 6→5 gives "4..6→3..5", while 2→1, 5→2 stays apart
        // because 5 does not follow 2.
        while (end < moves.size() && moves[end].from == moves[end - 1].from + 1 &&
               moves[end].to == moves[end - 1].to + 1)
            ++end;
        if (!out.empty()) out += ", ";
        // A run of two is written out singly, as "1→2, 2→3".
        if (end - i >= 3)
            out += Number(moves[i].from) + ".." + Number(moves[end - 1].from) + "\u2192" +
                   Number(moves[i].to) + ".." + Number(moves[end - 1].to);
        else
            for (std::size_t k = i; k < end; ++k)
                out += (k > i ? ", " : "") + Number(moves[k].from) + "\u2192" + Number(moves[k].to);
        i = end;
    }
    return out;
}

}  // namespace

std::vector<std::string> ChangeLines(const PageChanges& changes, const NameDecoder& decode) {
    std::vector<std::string> lines;
    if (!changes.Any()) return lines;
    const std::string pages =
        decode(changes.pageName.empty() ? changes.pageControl : changes.pageName);
    auto members = [&](const std::vector<std::int32_t>& indexes) {
        std::string out;
        for (auto index : indexes)
            out += (out.empty() ? "" : ", ") + pages + "(" + Number(index) + ")";
        return out;
    };
    if (!changes.renumbered.empty())
        lines.push_back("renumbered " + pages + " " + RenumberingText(changes.renumbered));
    if (!changes.added.empty()) lines.push_back("added " + members(changes.added));
    if (!changes.removed.empty()) lines.push_back("removed " + members(changes.removed));
    // ChangesBetween sets a place only where ActivePage equals a page's index, so activeAfter
    // holds a value here.
    if (changes.shownPlace > 0)
        lines.push_back("shows " + pages + "(" + Number(*changes.activeAfter) + "), page " +
                        std::to_string(changes.shownPlace) + " of " +
                        std::to_string(changes.pageCount));
    else if (changes.activeAfter)
        lines.push_back(
            "shows ActivePage " + Number(*changes.activeAfter) +
            (changes.pageCount == 0 ? ", and the wizard has no pages" : ", which no page holds"));
    return lines;
}

// Empty when ChangeLines gives no lines.
std::string ChangeSummary(const PageChanges& changes, const NameDecoder& decode) {
    std::string out;
    for (const auto& line : ChangeLines(changes, decode)) out += (out.empty() ? "" : "; ") + line;
    return out;
}

}  // namespace host
