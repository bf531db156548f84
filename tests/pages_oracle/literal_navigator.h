#pragma once
// The navigator's press handler and every page operation it calls, written the plain way, step
// by step as the algorithms read: CompactPages looks up every index of the range and calls
// ClosePageGap at each one no page holds, and every ClosePageGap looks up every index above
// its start. Slow on purpose (about 5e8 lookups for pages at 0 and 32767): it is the yardstick
// that the add-in's own operations are held against, write for write.
//
// Choices the algorithms leave open are made as the add-in makes them: ClosePageGap moves a
// page with one Index write, and after a removal that the host refused it counts the start
// index as held. Page names compare without case, as VBControls.Item compares them, and a
// press makes ActivePage follow the page it showed when the compaction moved that page.
#include <cstdint>
#include <string>

#include "platform/vbide.h"

namespace oracle {

class LiteralNavigator {
  public:
    // The document's fields, open for tests.
    platform::Ref<platform::VBControl> mwizCurrent;
    std::int32_t mlngFirstPage = 0;
    std::int32_t mlngLastPage = 0;

    /// The page label's text; "Page 1" until a press reaches the end.
    const std::string& Label() const { return label_; }
    /// Whether the buttons are enabled: set with the current wizard.
    bool Enabled() const { return enabled_; }
    /// Property Set CurrentWizard.
    void CurrentWizard(platform::Ref<platform::VBControl> wizard);

    /// cmdNav_Click: scan, compact, scan, one command, the label; an error ends in one box.
    void Press(std::int16_t index);

    void ScanPageRange();
    platform::Ref<platform::VBControl> FindPage(std::int32_t index);
    void SwapPages(std::int32_t first, std::int32_t second);
    void MovePageTowardsEnd(std::int32_t index);
    void MovePageTowardsBeginning(std::int32_t index);
    void InsertPage(std::int32_t index);
    void OpenPageGap(std::int32_t index);
    void DeletePage(std::int32_t index);
    void ClosePageGap(std::int32_t index);
    void CompactPages();

  private:
    void ClosePageGap(std::int32_t index, bool startHeld);
    std::string PageControlName();
    platform::Ref<platform::VBControls> WizardControls();
    platform::Ref<platform::VBControl> LookUpPage(std::int32_t index);
    platform::Ref<platform::VBControl> LookUpPage(const std::string& name, std::int32_t index);

    std::string label_ = "Page 1";
    bool enabled_ = false;
};

}  // namespace oracle
