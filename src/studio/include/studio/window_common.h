#pragma once
// What the studio's main window and the parts it composes share: how a failure is worded and
// shown, and a component found by the name the user reads.
#include <QString>
#include <cstddef>
#include <exception>
#include <optional>

#include "host/session/session.h"
#include "studio/message_box.h"

namespace studio {

/// "Error N: description" for a VB error, the exception's own text for any other.
QString DescribeError(const std::exception& error);
/// Shows a box of the studio's own (title "Quire Studio") and returns the MsgBoxResult. The
/// text goes in the code page the boxes are decoded in, as far as it goes.
int ShowStudioBox(QtMessageBox& boxes, const QString& text, int style);
/// A box with OK and the critical icon.
void ShowError(QtMessageBox& boxes, const QString& text);
/// The entry whose name reads as name in the project's code page, without case.
std::optional<std::size_t> EntryNamed(const host::Session& session, const QString& name);
/// The place of an entry of session.Entries().
inline std::size_t IndexOf(const host::Session& session, const host::Session::Entry& entry) {
    return static_cast<std::size_t>(&entry - session.Entries().data());
}

}  // namespace studio
