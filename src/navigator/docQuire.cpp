/*
 * Runs a toolbar of buttons that walk through, move, insert and delete the pages of the current
 * wizard. The host sets the wizard through Invoke, which also enables or disables the buttons, and
 * passes clicks to Click, which checks them and calls cmdNav_Click. That handler renumbers and
 * scans the pages, then works through the wizard's PageControl and ActivePage properties and
 * updates the page label. Controls gives the host a picture of the present state, and Changed
 * tells its listener when a new one is worth fetching.
 */
#include "navigator/docQuire.h"

#include "pages/property_access.h"
#include "platform/services.h"
#include "resources/resources.h"

namespace navigator {

using pages::GetProperty;
using pages::LetProperty;
using pages::PlusLong;
using platform::Ref;
using platform::Variant;
using platform::VBControl;
using platform::VbError;

namespace {

// In twips; with lefts 360 apart, a button at 360 ends at 735, 15 past the next one's left edge of
// 720.
constexpr std::int32_t kButtonSize = 375;

// Left edge of cmdNav(index), in twips. The six navigation and insertion buttons overlap
// by one pixel; a 105-twip gap sets the three editing buttons apart.
constexpr std::array<std::int32_t, kButtonCount> kButtonLeft = {
    360, 720, 1080, 1440, 2280, 2640, 3000, 0, 1800,
};

// The error report: the number, a colon and the description, nothing between.
std::string ErrorText(const VbError& error) {
    return "Error " + std::to_string(error.Number()) + ":" + error.Description();
}

}  // namespace

docQuire::docQuire() {
    // Initialize then turns the buttons off, which counts as a change and calls a listener already
    // set.
    buttonEnabled_.fill(true);
}

docQuire::~docQuire() = default;

// ---------------------------------------------------------------------------------------
// The host's side

void docQuire::Initialize() {
    UserDocument_Initialize();
}
void docQuire::Terminate() {
    UserDocument_Terminate();
}
void docQuire::EnterFocus() {
    UserDocument_EnterFocus();
}

std::vector<platform::ControlView> docQuire::Controls() const {
    std::vector<platform::ControlView> views;
    // Listed by index, which is also the tab order but not the order on screen: button 8 sits
    // between 3 and 4.
    for (int i = 0; i < kButtonCount; ++i) {
        platform::ControlView button;
        button.name = "cmdNav";
        button.index = i;
        button.kind = platform::ControlKind::CommandButton;
        button.left = kButtonLeft[i];
        button.top = 0;
        button.width = kButtonSize;
        button.height = kButtonSize;
        button.tabIndex = i;
        button.enabled = buttonEnabled_[i];
        button.graphical = true;
        button.toolTip = std::string(kCommandNames[i]);
        button.picture = resources::ButtonPicture(i);
        views.push_back(std::move(button));
    }

    platform::ControlView toolbar;
    toolbar.name = "Toolbar1";
    toolbar.kind = platform::ControlKind::Toolbar;
    toolbar.width = 4065;
    toolbar.height = 630;
    // Follows the buttons' 0 to 8.
    toolbar.tabIndex = 9;
    views.push_back(std::move(toolbar));

    platform::ControlView label;
    label.name = "lblPage";
    label.kind = platform::ControlKind::Label;
    label.container = "Toolbar1";
    // Measured inside Toolbar1, its container.
    label.left = 3480;
    label.width = 510;
    label.height = 195;
    label.tabIndex = 10;
    label.caption = lblPageCaption_;
    views.push_back(std::move(label));
    return views;
}

void docQuire::Click(std::string_view name, std::int32_t index) {
    // The range is tested before the array is read. A click on a disabled button is an error too,
    // so the handler sees an index with a button behind it.
    if (!platform::EqualsNoCase(name, "cmdNav") || index < 0 || index >= kButtonCount ||
        !buttonEnabled_[static_cast<std::size_t>(index)])
        platform::Raise(platform::kErrInvalidProcedureCall);
    cmdNav_Click(static_cast<std::int16_t>(index));
}

void docQuire::SetChangeListener(std::function<void()> listener) {
    listener_ = std::move(listener);
}

void docQuire::Changed() {
    if (listener_) listener_();
}

// ---------------------------------------------------------------------------------------
// _docQuire

Variant docQuire::Invoke(std::string_view member, platform::CallKind kind,
                         std::span<Variant> args) {
    const bool isEnabled = platform::EqualsNoCase(member, "Enabled");
    const bool isWizard = platform::EqualsNoCase(member, "CurrentWizard");
    if (!isEnabled && !isWizard) return UserDocument::Invoke(member, kind, args);
    // Both members can be set but not read, so a read is refused before the arguments are counted.
    if (kind == platform::CallKind::PropertyGet) platform::Raise(platform::kErrWriteOnlyProperty);
    if (args.size() != 1) {
        platform::Raise(platform::kErrWrongArguments);
    }
    if (isEnabled && kind == platform::CallKind::PropertyLet) {
        Enabled(args[0].ToBool());
        return {};
    }
    if (isWizard && kind == platform::CallKind::PropertySet) {
        Ref<platform::Object> object = args[0].ToObject();
        // A null object is a valid value: it takes the wizard away and disables the buttons.
        CurrentWizard(object ? platform::QueryInterface<VBControl>(object) : nullptr);
        return {};
    }
    // Reached when the kind of assignment does not fit: Enabled takes a Let and CurrentWizard a
    // Set.
    platform::Raise(platform::kErrNotSupported);
}

// The listener is called once after all the buttons are set, and not at all when none of them
// changed.
void docQuire::Enabled(bool blnNewVal) {
    bool changed = false;
    for (bool& enabled : buttonEnabled_) {
        changed = changed || enabled != blnNewVal;
        enabled = blnNewVal;
    }
    if (changed) Changed();
}

void docQuire::CurrentWizard(const Ref<VBControl>& wizCurrent) {
    mwizCurrent = wizCurrent;
    Enabled(mwizCurrent != nullptr);
}

// ---------------------------------------------------------------------------------------
// The document's events

void docQuire::UserDocument_Initialize() {
    Enabled(false);
}

void docQuire::UserDocument_Terminate() {
    mwizCurrent = nullptr;
}

void docQuire::UserDocument_EnterFocus() {
    // Errors never stop this handler: a wizard that is gone only disables the buttons, and
    // stays the current wizard.
    bool alive = false;
    try {
        // Raised inside the try so that having no wizard and having a dead one end the same way;
        // the class name is asked for just to see whether the call fails.
        if (!mwizCurrent) platform::Raise(platform::kErrObjectVariableNotSet);
        (void)mwizCurrent->ClassName();
        alive = true;
    } catch (const VbError&) {
    }
    try {
        Enabled(alive);
    } catch (const VbError&) {
    }
}

void docQuire::cmdNav_Click(std::int16_t Index) {
    Ref<VBControl> w;
    try {
        // Compacting can change the page numbers, so the range is scanned again before a command
        // uses it.
        ScanPageRange();
        CompactPagesKeepingActivePage();
        ScanPageRange();
        w = mwizCurrent;
        // Without a page control there is nothing to act on, and the label keeps its text.
        if (GetProperty(w, "PageControl") == Variant("")) return;

        switch (Index) {
            case 0:
                GoFirstPage();
                break;
            case 1:
                GoBackOnePage();
                break;
            case 2:
                GoForwardOnePage();
                break;
            case 3:
                GoLastPage();
                break;
            case 4:
                // The last page cannot move further. Otherwise the active number follows the moved
                // page: page 2 moves on and ActivePage becomes 3.
                if (Variant::Compare(GetProperty(w, "ActivePage"), GetProperty(w, "LastPage")) <
                    0) {
                    MovePageTowardsEnd(GetProperty(w, "ActivePage").ToLong());
                    LetProperty(w, "ActivePage",
                                Variant(PlusLong(GetProperty(w, "ActivePage"), 1)));
                }
                break;
            case 5:
                // The mirror of the case above: page 2 moves back and ActivePage becomes 1, while
                // the first page stays put.
                if (Variant::Compare(GetProperty(w, "ActivePage"), GetProperty(w, "FirstPage")) >
                    0) {
                    MovePageTowardsBeginning(GetProperty(w, "ActivePage").ToLong());
                    LetProperty(w, "ActivePage",
                                Variant(PlusLong(GetProperty(w, "ActivePage"), -1)));
                }
                break;
            case 6:
                // The second button is the default, so pressing Enter answers No.
                if (platform::MsgBox(
                        kDeleteWarning,
                        platform::vbYesNo | platform::vbQuestion | platform::vbDefaultButton2, "",
                        pages::kAppTitle) == platform::vbYes) {
                    DeletePage(GetProperty(w, "ActivePage").ToLong());
                    // mlngLastPage is the range scanned before the deletion.
                    const Variant v = GetProperty(w, "ActivePage");
                    // With pages 0 to 4, deleting page 4 leaves no page 4 and ActivePage goes to
                    // 3; deleting page 2 writes 2 again.
                    if (v == Variant(mlngLastPage))
                        LetProperty(w, "ActivePage", Variant(PlusLong(v, -1)));
                    else
                        LetProperty(w, "ActivePage", v);
                }
                break;
            case 7:
                // The new page takes the active number, so ActivePage is written back unchanged.
                InsertPage(GetProperty(w, "ActivePage").ToLong());
                LetProperty(w, "ActivePage", GetProperty(w, "ActivePage"));
                break;
            case 8:
                // Inserts behind the active page and goes there: from page 2, the new page is 3
                // and becomes active.
                InsertPage(PlusLong(GetProperty(w, "ActivePage"), 1));
                LetProperty(w, "ActivePage", Variant(PlusLong(GetProperty(w, "ActivePage"), 1)));
                break;
            default:
                break;
        }
        // Comes after the command so that the label shows the new position; an error skips it.
        SetCaption(PageLabelText());
    } catch (const VbError& error) {
        // The error ends here in a message and does not reach the host. Steps finished before it
        // stay done, and mwizCurrent remains set.
        w.reset();
        platform::MsgBox(ErrorText(error), platform::vbOKOnly, "", pages::kAppTitle);
    }
}

void docQuire::SetCaption(std::string caption) {
    // An unchanged text does not trouble the listener.
    if (caption == lblPageCaption_) return;
    lblPageCaption_ = std::move(caption);
    Changed();
}

}  // namespace navigator
