/*
 * Brings the navigator add-in into the environment and works with its document by name.
 * ConnectNavigator has to succeed first, because the window lookups go by the tool windows the
 * environment lists for the add-in's ProgId. Once a document is at hand, HandWizard sets its
 * current wizard, and the button and label queries read back what it shows. Environment errors in
 * connecting and handing over leave as SessionError, with DescribeError supplying the tail of the
 * message.
 */
#include "host/session/navigator.h"

#include <vector>

#include "host/files/text_codec.h"
#include "platform/error.h"

namespace host {

std::string DescribeError(const platform::VbError& error) {
    return error.Description() + " (error " + std::to_string(error.Number()) + ")";
}

void ConnectNavigator(Ide& ide, int connectMode, std::string_view progId) {
    try {
        ide.ConnectAddIn(progId, connectMode);
    } catch (const platform::VbError& e) {
        throw SessionError(
            {}, "cannot load the add-in " + std::string(progId) + ": " + DescribeError(e));
    }
}

platform::Ref<IdeWindow> NavigatorWindowOf(const Ide& ide, std::string_view progId) {
    platform::Ref<IdeWindow> found;
    // Closed windows are skipped and the walk runs to the end, so among several open windows of
    // one add-in the last listed wins.
    for (const auto& window : ide.ToolWindows())
        if (!window->Closed() && platform::EqualsNoCase(window->OwnerProgId(), progId))
            found = window;
    return found;
}

platform::Ref<IdeWindow> RequireNavigatorWindow(const Ide& ide, std::string_view progId) {
    auto window = NavigatorWindowOf(ide, progId);
    if (!window)
        throw SessionError({}, "the add-in " + std::string(progId) + " opened no tool window");
    return window;
}

bool NavigatorButtonEnabled(const platform::UserDocument& navigator, int button) {
    for (const auto& control : navigator.Controls())
        if (control.name == "cmdNav" && control.index == button) return control.enabled;
    // A missing button counts as disabled, so callers cannot tell the two apart.
    return false;
}

std::string NavigatorLabel(const platform::UserDocument& navigator) {
    for (const auto& control : navigator.Controls())
        if (control.name == "lblPage") return control.caption;
    return {};
}

void HandWizard(platform::UserDocument& navigator, Designer& designer,
                const std::string& wizardName, formfile::CodePage codePage) {
    try {
        // The lookup stays inside the try, so a failing Item call is reported like a refused
        // CurrentWizard. The name goes to Item undecoded; only the message decodes it.
        std::vector<platform::Variant> args{
            platform::Variant(designer.Controls()->Item(platform::Variant(wizardName)))};
        navigator.Invoke("CurrentWizard", platform::CallKind::PropertySet, args);
    } catch (const platform::VbError& e) {
        throw SessionError({}, "cannot hand the wizard " + files::DecodeText(wizardName, codePage) +
                                   " to the navigator: " + DescribeError(e));
    }
}

}  // namespace host
