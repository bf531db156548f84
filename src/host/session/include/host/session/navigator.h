#pragma once
// The navigator as every front end meets it: the add-in that owns it, connected into an
// environment; the tool window it opens; its buttons and label as its document shows them;
// and the wizard handed to it. Front ends report failures in their own way: each here is a
// SessionError whose message says what went wrong in the user's terms.
#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

#include "formfile/text.h"
#include "host/ide/ide.h"
#include "host/model/designer.h"
#include "platform/error.h"
#include "platform/userdocument.h"

namespace host {

/// The add-in's connection class, as the add-in list names it.
inline constexpr std::string_view kNavigatorProgId = "QuireAddin.Connect";

/// A session that cannot be set up as asked: what the user named is not there, or the add-in
/// cannot be loaded. File() is the file the failure belongs to (as given; empty for none);
/// Message() is UTF-8 for people, with the file's names decoded from its code page.
class SessionError : public std::runtime_error {
  public:
    SessionError(std::string file, const std::string& message)
        : std::runtime_error(file.empty() ? message : file + ": " + message),
          file_(std::move(file)),
          message_(message) {}
    const std::string& File() const noexcept { return file_; }
    const std::string& Message() const noexcept { return message_; }

  private:
    std::string file_;
    std::string message_;
};

/// A VB error as the host's messages quote it: "Overflow (error 6)".
std::string DescribeError(const platform::VbError& error);

/// Connects the navigator's add-in in connectMode (0, 2 or 3). SessionError ("cannot load the
/// add-in ...") when the environment cannot create or connect it.
void ConnectNavigator(Ide& ide, int connectMode, std::string_view progId = kNavigatorProgId);

/// The newest tool window of the add-in that is not closed: after a reconnection, the one the
/// new connection opened. Empty when it has none.
platform::Ref<IdeWindow> NavigatorWindowOf(const Ide& ide,
                                           std::string_view progId = kNavigatorProgId);
/// NavigatorWindowOf, or SessionError ("the add-in ... opened no tool window").
platform::Ref<IdeWindow> RequireNavigatorWindow(const Ide& ide,
                                                std::string_view progId = kNavigatorProgId);

/// Whether cmdNav(button) is enabled in the navigator's document; false when there is none.
bool NavigatorButtonEnabled(const platform::UserDocument& navigator, int button);
/// lblPage's caption; empty when there is none.
std::string NavigatorLabel(const platform::UserDocument& navigator);

/// Hands the wizard named wizardName on designer to the navigator, as the add-in's tracking
/// hands it one (its CurrentWizard). SessionError when the navigator refuses it; the message
/// names the wizard decoded from codePage.
void HandWizard(platform::UserDocument& navigator, Designer& designer,
                const std::string& wizardName, formfile::CodePage codePage);

}  // namespace host
