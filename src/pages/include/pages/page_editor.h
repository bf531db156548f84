#pragma once
// The current wizard's pages and every edit of them. A page is a control on the wizard's form
// whose Name is the wizard's PageControl, compared without case as VBControls.Item compares
// names; its Index orders the pages. Nothing is cached: each operation walks the form's
// controls afresh and reads every value when it needs it, and drops every reference it took
// before it returns. The only remembered state is the current wizard and the page range of the
// last scan that found a page.
//
// Error styles differ on purpose and callers rely on them:
//  - ScanPageRange, FindPage, the navigation commands, PageLabelText, SwapPages, both moves
//    and InsertPage (but for its template lookup) let every VbError through;
//  - OpenPageGap, DeletePage, ClosePageGap and CompactPages swallow every VbError, step by
//    step, and never raise. A page lookup that fails counts as finding no page.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/vbide.h"

namespace pages {

/// The application title: what a message box given no title of its own shows.
inline constexpr std::string_view kAppTitle = "QuireAddin";

/// The class of the page created when a wizard has no page yet.
inline constexpr std::string_view kFirstPageProgId = "VellumWizardControl.FolioPage";

/// The text of DeletePage's confirmation.
inline constexpr std::string_view kDeletePagePrompt = "Are you sure you want to delete this page?";

/// The page operations of the navigator document, with the fields they share. The operations
/// are the document's own: protected, for the document (and tests) deriving from this class.
class PageEditor {
  public:
    virtual ~PageEditor();

  protected:
    PageEditor();
    PageEditor(const PageEditor&) = delete;
    PageEditor& operator=(const PageEditor&) = delete;

    /// The current wizard, or Nothing.
    platform::Ref<platform::VBControl> mwizCurrent;
    /// Lowest page index found by the last ScanPageRange that found a page; 0 before.
    std::int32_t mlngFirstPage = 0;
    /// Highest page index found by the last ScanPageRange that found a page; 0 before.
    std::int32_t mlngLastPage = 0;

    // -- The page set -----------------------------------------------------------------------

    /// Sets mlngFirstPage and mlngLastPage to the lowest and highest page index. A scan that
    /// finds no page leaves both as they were.
    void ScanPageRange();
    /// The first page in enumeration order that holds lngIndex, or Nothing.
    platform::Ref<platform::VBControl> FindPage(std::int32_t lngIndex);

    // -- Navigation: one write of the wizard's ActivePage each, bounds not tested -----------

    /// ActivePage := FirstPage.
    void GoFirstPage();
    /// ActivePage := ActivePage - 1.
    void GoBackOnePage();
    /// ActivePage := ActivePage + 1.
    void GoForwardOnePage();
    /// ActivePage := LastPage.
    void GoLastPage();
    /// "Page " followed by the ActivePage the wizard reports now.
    std::string PageLabelText();

    // -- Reordering -------------------------------------------------------------------------

    /// Exchanges the indexes of the pages at lngFirst and lngSecond, parking the first page
    /// at the wizard's LastPage + 1 meanwhile. Writes nothing unless both pages exist.
    void SwapPages(std::int32_t lngFirst, std::int32_t lngSecond);
    /// Swaps the page at lngIndex with the page at the next higher index that exists.
    void MovePageTowardsEnd(std::int32_t lngIndex);
    /// Swaps the page at lngIndex with the page at the next lower index that exists.
    void MovePageTowardsBeginning(std::int32_t lngIndex);

    // -- Insertion --------------------------------------------------------------------------

    /// Adds a page that holds lngIndex, copied from an existing page (then rescans and
    /// compacts), or the first page, index 1, when the wizard has none (then rescans). When
    /// making the page fails, the control it added is removed before the error goes on.
    void InsertPage(std::int32_t lngIndex);
    /// Moves every page from mlngLastPage down to lngIndex one index up, top first. Only the
    /// indexes the host names as held are looked up, however far below the pages lngIndex is;
    /// the writes are those of the plain walk.
    void OpenPageGap(std::int32_t lngIndex);

    // -- Deletion and compaction ------------------------------------------------------------

    /// Asks, then removes the page at lngIndex and closes the gap it leaves.
    void DeletePage(std::int32_t lngIndex);
    /// Moves the pages at lngIndex + 1 .. mlngLastPage down onto consecutive indexes from
    /// lngIndex, which no page holds, keeping their order.
    void ClosePageGap(std::int32_t lngIndex);
    /// Closes every gap between mlngFirstPage and mlngLastPage: ClosePageGap at each index that
    /// no page holds, lowest first. The host names the indexes that its page array holds, and
    /// only those are looked up: one lookup per page and at most one more per Index write taken
    /// (two after a write that failed past the change), however wide the range and however
    /// many gaps it holds. The writes are those of the plain walk.
    void CompactPages();
    /// The compaction of a press: CompactPages, and when it moves the page that holds the
    /// wizard's ActivePage, one write of ActivePage to that page's new index, so that the
    /// command then acts on the page the user saw. Nothing more happens where ActivePage held
    /// no page (or could not be read) or where an event sink set another current wizard
    /// meanwhile. Reading where the page went and that write let their errors through.
    void CompactPagesKeepingActivePage();

  private:
    class PageSlots;
    /// What a compaction tells about the page at one index: which page held it before the
    /// first write, and whether any Index write was asked for.
    struct Watch {
        std::int64_t index = 0;
        platform::Ref<platform::VBControl> page;
        bool wrote = false;
    };
    /// CompactPages, filling in watch when one is given.
    void Compact(Watch* watch);
    /// ClosePageGap, told whether a page still holds lngIndex (a removal that was refused).
    void CloseGapAbove(std::int32_t lngIndex, bool startHeld);
    /// One ClosePageGap walk, over what slots know of the pages above lngIndex.
    void CloseGapAbove(std::int32_t lngIndex, bool startHeld, PageSlots& slots);
    /// The indexes the host says the current wizard's page array holds, ascending; none when
    /// the page control or the controls cannot be reached, and Nothing when the host gives no
    /// answer (every index may then hold a page).
    std::optional<std::vector<std::int32_t>> HeldPageIndexes();
    /// The wizard's PageControl as a string.
    std::string PageControlName();
    /// VBControls.Item(name, index) on the wizard's controls; Nothing when it fails.
    platform::Ref<platform::VBControl> LookUpPage(const std::string& name, std::int32_t index);
    /// LookUpPage with the page control name read afresh; Nothing when either fails.
    platform::Ref<platform::VBControl> LookUpPage(std::int32_t index);
};

}  // namespace pages
