/*
 * Derives from PageEditor and republishes its range fields, current wizard and page operations as
 * public, so a test can run a single step and read the state it leaves behind.
 */
#pragma once
// The page operations, opened up for tests.
#include <utility>

#include "pages/page_editor.h"

namespace testing_support {

class Editor : public pages::PageEditor {
  public:
    // Sets the wizard only; tests that need a page range call ScanPageRange or SetRange
    // afterwards.
    explicit Editor(platform::Ref<platform::VBControl> wizard) { mwizCurrent = std::move(wizard); }

    using PageEditor::mlngFirstPage;
    using PageEditor::mlngLastPage;
    using PageEditor::mwizCurrent;

    using PageEditor::ClosePageGap;
    using PageEditor::CompactPages;
    using PageEditor::DeletePage;
    using PageEditor::FindPage;
    using PageEditor::GoBackOnePage;
    using PageEditor::GoFirstPage;
    using PageEditor::GoForwardOnePage;
    using PageEditor::GoLastPage;
    using PageEditor::InsertPage;
    using PageEditor::MovePageTowardsBeginning;
    using PageEditor::MovePageTowardsEnd;
    using PageEditor::OpenPageGap;
    using PageEditor::PageLabelText;
    using PageEditor::ScanPageRange;
    using PageEditor::SwapPages;

    // Accepts any pair, including a stale range that matches no page.
    void SetRange(std::int32_t first, std::int32_t last) {
        mlngFirstPage = first;
        mlngLastPage = last;
    }
};

}  // namespace testing_support
