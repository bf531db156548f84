#pragma once
// The navigator document: nine picture buttons (the control array cmdNav) and a page label
// (lblPage) on a toolbar strip (Toolbar1). It edits the current wizard that the connection
// class hands it, and turns each button press into one page command.
//
// Lifecycle, as a host drives it: construct (std::make_shared<docQuire>()), Initialize once
// (disables the buttons), then any number of EnterFocus, Click and _docQuire calls, then
// Terminate once (drops the current wizard). Everything runs on the host's thread.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "pages/page_editor.h"
#include "platform/userdocument.h"
#include "platform/vbide.h"

namespace navigator {

/// The ProgID the document class is registered and created under.
inline constexpr std::string_view kDocQuireProgId = "QuireAddin.docQuire";
/// The class of the strip behind the buttons.
inline constexpr std::string_view kToolbarProgId = "MSComctlLib.Toolbar";
/// The number of buttons in cmdNav.
inline constexpr int kButtonCount = 9;

/// The command of each cmdNav index, as its tooltip shows it.
inline constexpr std::array<std::string_view, kButtonCount> kCommandNames = {
    "First Page",  "Back One Page",           "Forward One Page",
    "Last Page",   "Move Page Towards End",   "Move Page Towards Beginning",
    "Delete Page", "New Page Before Current", "New Page After Current",
};

/// The command handler's own confirmation before "Delete Page".
inline constexpr std::string_view kDeleteWarning =
    "If you delete this page, all controls on that page will also be deleted. Really delete "
    "this page?";

class docQuire : public platform::UserDocument, public pages::PageEditor {
  public:
    docQuire();
    ~docQuire() override;

    // -- platform::UserDocument -------------------------------------------------------------

    /// UserDocument_Initialize.
    void Initialize() override;
    /// UserDocument_Terminate.
    void Terminate() override;
    /// UserDocument_EnterFocus.
    void EnterFocus() override;
    /// cmdNav(0..8), Toolbar1, lblPage: in tab order.
    std::vector<platform::ControlView> Controls() const override;
    /// Presses cmdNav(index); raises 5 for another control, an index outside 0..8 or a
    /// disabled button. The command's own errors never leave: they end in the error report.
    void Click(std::string_view name, std::int32_t index) override;
    /// Called after the buttons' enabled state or the label's text changed.
    void SetChangeListener(std::function<void()> listener) override;

    // -- _docQuire --------------------------------------------------------------------------

    /// By name: "Enabled" (PropertyLet, a Boolean) and "CurrentWizard" (PropertySet, a
    /// VBControl or Nothing). Both are write-only: reading either raises 394. Any other
    /// member or call kind raises 438.
    platform::Variant Invoke(std::string_view member, platform::CallKind kind,
                             std::span<platform::Variant> args) override;

    /// Property Let Enabled: enables or disables the nine buttons, nothing else.
    void Enabled(bool blnNewVal);
    /// Property Set CurrentWizard: makes wizCurrent the current wizard and enables the
    /// buttons exactly when it is a control.
    void CurrentWizard(const platform::Ref<platform::VBControl>& wizCurrent);

  protected:
    void UserDocument_Initialize();
    void UserDocument_Terminate();
    void UserDocument_EnterFocus();
    /// The one press handler of the nine buttons.
    void cmdNav_Click(std::int16_t Index);

  private:
    void SetCaption(std::string caption);
    void Changed();

    std::array<bool, kButtonCount> buttonEnabled_;
    std::string lblPageCaption_ = "Page 1";
    std::function<void()> listener_;
};

}  // namespace navigator
