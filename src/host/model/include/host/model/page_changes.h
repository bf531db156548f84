#pragma once
// What a press did to a wizard's pages, as people need to know it: which pages took another
// index (code that names fpgPage(5) then finds another page, or none, at run time), which pages
// came or went, and which page the wizard shows now. Read from the designer before and after,
// so that every front end says the same, whatever the add-in wrote to get there.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/model/designer.h"

namespace host {

/// One page that took another index.
struct PageRenumbering {
    std::int32_t from = 0;
    std::int32_t to = 0;
    friend bool operator==(const PageRenumbering&, const PageRenumbering&) = default;
};

/// What changed of one wizard's pages between two moments.
struct PageChanges {
    std::string wizard;       ///< the wizard's Name, bytes of the form
    std::string pageControl;  ///< its PageControl, as the wizard spells it
    /// The pages' name as the form spells it (the first page's, as code is likely to spell
    /// it), else pageControl. The lines name the pages so.
    std::string pageName;
    /// The pages there at both moments whose index changed, by their old index.
    std::vector<PageRenumbering> renumbered;
    std::vector<std::int32_t> added;    ///< the new pages, by their index now
    std::vector<std::int32_t> removed;  ///< the pages gone, by the index they had
    std::optional<std::int32_t> activeBefore, activeAfter;
    /// The page that holds ActivePage now: its place among the pages, from 1, and how many
    /// pages there are; shownPlace is 0 when no page holds it.
    std::size_t shownPlace = 0;
    std::size_t pageCount = 0;

    /// Whether a page took another index, came or went, or ActivePage moved.
    bool Any() const noexcept {
        return !renumbered.empty() || !added.empty() || !removed.empty() ||
               activeBefore != activeAfter;
    }
};

/// The wizards of a designer and their pages at one moment (the controls IsPageOf counts).
/// It holds the controls, so that a page removed meanwhile is never taken for one added at
/// its address.
class PageCensus {
  public:
    static PageCensus Of(const Designer& designer);

  private:
    friend std::vector<PageChanges> ChangesBetween(const PageCensus& before,
                                                   const PageCensus& after);
    struct Page {
        std::shared_ptr<const platform::Object> control;
        std::int32_t index = 0;
    };
    struct Wizard {
        std::shared_ptr<const platform::Object> control;
        std::string name;
        std::string pageControl;
        std::string pageName;  // the first page's Name in file order, if any
        std::optional<std::int32_t> activePage;
        std::vector<Page> pages;  // by index
    };
    std::vector<Wizard> wizards_;  // in file order
};

/// What changed for each wizard there at both moments, in the order of after.
std::vector<PageChanges> ChangesBetween(const PageCensus& before, const PageCensus& after);
/// The changes of the wizard of that Name (exactly); nullopt when it is not there at both.
std::optional<PageChanges> ChangesOf(const PageCensus& before, const PageCensus& after,
                                     std::string_view wizard);

/// Turns the form's bytes (names) into the front end's text, UTF-8.
using NameDecoder = std::function<std::string(std::string_view)>;

/// The changes as lines for people, in this order and only those that apply:
/// `renumbered fpgPage 2→1, 5→2` (a run of pages moved alike as `1..3→2..4`), `added
/// fpgPage(3)`, `removed fpgPage(1)`, and last `shows fpgPage(2), page 3 of 4` (or `shows
/// ActivePage 7, which no page holds`). None when nothing changed (Any).
std::vector<std::string> ChangeLines(const PageChanges& changes, const NameDecoder& decode);
/// The same lines joined with "; ", for a status bar or an undo entry; empty when nothing
/// changed.
std::string ChangeSummary(const PageChanges& changes, const NameDecoder& decode);

}  // namespace host
