/*
 * Turns exceptions into display text, shows message boxes under one fixed title, and looks up
 * session entries by name.
 */
#include "studio/window_common.h"

#include "studio/text.h"

namespace studio {

QString DescribeError(const std::exception& error) {
    // Tested first because a VbError carries a number and a byte description; anything else yields
    // what(), read in the local 8-bit encoding.
    if (auto* vb = dynamic_cast<const platform::VbError*>(&error))
        return QStringLiteral("Error %1: %2").arg(vb->Number()).arg(FromBytes(vb->Description()));
    return QString::fromLocal8Bit(error.what());
}

int ShowStudioBox(QtMessageBox& boxes, const QString& text, int style) {
    return boxes.Show(ToBytesReplacing(text, boxes.CodePage()), style, "Quire Studio");
}

void ShowError(QtMessageBox& boxes, const QString& text) {
    ShowStudioBox(boxes, text, platform::vbOKOnly | platform::vbCritical);
}

// Returns the index of the first entry whose whole name matches, ignoring case, or nothing.
std::optional<std::size_t> EntryNamed(const host::Session& session, const QString& name) {
    const auto& entries = session.Entries();
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (FromBytes(entries[i].name, session.CodePage()).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return std::nullopt;
}

}  // namespace studio
